#include "render/speaker_render.h"

#include <algorithm>

#include "shell/workspace.h"

namespace {

// The start of slot `index`, exact to the unit. The product stays inside 64 bits: 62516
// slots of 31 ms come to less than 10^18 units even at 192 kHz.
SynthTime SlotStart(int64_t index, SlotLength slot, const SynthRate& rate) {
  return index * rate.UnitsPerSecond() * slot.numerator_s / slot.denominator_s;
}

}  // namespace

std::vector<SpeakerEvent> SlotEvents(std::span<const uint8_t> notes, SlotLength slot,
                                     const SynthRate& rate) {
  std::vector<SpeakerEvent> events;
  events.reserve(notes.size() + 1);
  int64_t index = 0;
  for (uint8_t code : notes) {
    events.push_back({SlotStart(index++, slot, rate), SpeakerEvent::Kind::kTone,
                      FrequencyTable[std::min(code, kHighestNoteCode)]});
  }
  events.push_back({SlotStart(index, slot, rate), SpeakerEvent::Kind::kOff, 0});
  return events;
}

int64_t RenderedLength(size_t note_count, SlotLength slot, int rate_hz) {
  const int64_t scaled = static_cast<int64_t>(note_count) * slot.numerator_s * rate_hz;
  return (scaled + slot.denominator_s / 2) / slot.denominator_s;
}

bool RenderNotes(std::span<const uint8_t> notes, SlotLength slot, int rate_hz,
                 const std::function<bool(std::span<const float>)>& sink,
                 const std::function<void(double done)>& progress) {
  SpeakerSynth synth({.rate_hz = rate_hz});
  std::vector<SpeakerEvent> events = SlotEvents(notes, slot, synth.Rate());
  const int64_t length = RenderedLength(notes.size(), slot, rate_hz);
  // The synthesis centres every edge its latency after the edge's time: those first samples
  // are dropped, so that slot 0 begins at the file's first sample.
  const int64_t to_render = length + SpeakerSynth::kLatencySamples;

  const int64_t block_samples = rate_hz;
  std::vector<float> block;
  size_t next_event = 0;
  int64_t rendered = 0;
  while (rendered < to_render) {
    block.resize(static_cast<size_t>(std::min(block_samples, to_render - rendered)));
    next_event += synth.Render(std::span(events).subspan(next_event), block);
    const int64_t block_start = rendered;
    rendered += static_cast<int64_t>(block.size());
    std::span<const float> out(block);
    if (block_start < SpeakerSynth::kLatencySamples) {
      const auto skip = static_cast<size_t>(SpeakerSynth::kLatencySamples - block_start);
      out = out.subspan(std::min(skip, out.size()));
    }
    if (!out.empty() && !sink(out)) return false;
    if (progress) progress(static_cast<double>(rendered) / static_cast<double>(to_render));
  }
  return true;
}
