/*
 * Turns note codes into timed speaker events, runs them through the synthesis in blocks and hands
 * the samples to a sink, converted when the wanted rate differs from the synthesis rate.
 * RenderedLength fixes the total beforehand, and RenderNotes trims or pads its output to exactly
 * that.
 */
#include "exchange/speaker_render.h"

#include <algorithm>

#include "exchange/resampler.h"
#include "shell/workspace.h"

std::vector<SpeakerEvent> SlotEvents(std::span<const uint8_t> notes, SynthTime slot_units) {
  std::vector<SpeakerEvent> events;
  events.reserve(notes.size() + 1);
  SynthTime at = 0;
  for (uint8_t code : notes) {
    // The clamp keeps a code above the highest note inside the frequency table.
    events.push_back(
        {at, SpeakerEvent::Kind::kTone, FrequencyTable[std::min(code, kHighestNoteCode)]});
    at += slot_units;
  }
  // For n notes this stands at n * slot_units; without notes it is the only event, at 0.
  events.push_back({at, SpeakerEvent::Kind::kOff, 0});
  return events;
}

int64_t RenderedLength(size_t note_count, SynthTime slot_units, int rate_hz) {
  // Rounded to the nearest sample, through the synthesis rate, of which both slot lengths are
  // whole samples (1488 and 1500).
  SynthTime total = static_cast<SynthTime>(note_count) * slot_units;
  int64_t synth_samples = (total + kUnitsPerSample / 2) / kUnitsPerSample;
  // One slot of 1488 samples at 44100 Hz: (1488 * 44100 + 24000) / 48000 gives 1367, for 1367.1.
  return (synth_samples * rate_hz + kSynthRateHz / 2) / kSynthRateHz;
}

bool RenderNotes(std::span<const uint8_t> notes, SynthTime slot_units, int rate_hz,
                 const std::function<bool(std::span<const float>)>& sink,
                 const std::function<void(double done)>& progress) {
  std::vector<SpeakerEvent> events = SlotEvents(notes, slot_units);
  const int64_t synth_length = RenderedLength(notes.size(), slot_units, kSynthRateHz);
  const int64_t length = RenderedLength(notes.size(), slot_units, rate_hz);
  // The synthesis centres every edge its latency after the edge's time: those first samples
  // are dropped, so that slot 0 begins at the file's first sample.
  const int64_t to_render = synth_length + SpeakerSynth::kLatencySamples;

  SpeakerSynth synth;
  std::unique_ptr<Resampler> resampler;
  if (rate_hz != kSynthRateHz) resampler = std::make_unique<Resampler>(kSynthRateHz, rate_hz);
  constexpr int64_t kBlock = 48000;
  std::vector<float> block;
  std::vector<float> converted;
  size_t next_event = 0;
  // Counted at the synthesis rate, latency included, whereas `delivered` counts samples at
  // rate_hz.
  int64_t rendered = 0;
  int64_t delivered = 0;
  while (rendered < to_render) {
    block.resize(static_cast<size_t>(std::min(kBlock, to_render - rendered)));
    // Render returns how many events it used up, so the next block goes on with the first one
    // left.
    next_event += synth.Render(std::span(events).subspan(next_event), block);
    rendered += static_cast<int64_t>(block.size());
    std::span<const float> out(block);
    // `rendered` already includes this block, so the subtraction gives the block's start. A
    // latency longer than a block would drop that block whole and the rest from the next.
    if (rendered - static_cast<int64_t>(block.size()) < SpeakerSynth::kLatencySamples) {
      size_t skip = static_cast<size_t>(SpeakerSynth::kLatencySamples -
                                        (rendered - static_cast<int64_t>(block.size())));
      out = out.subspan(std::min(skip, out.size()));
    }
    if (resampler) {
      converted.clear();
      // The flag is true for the last block only, which works because `rendered` was advanced
      // above.
      if (!resampler->Convert(out, rendered == to_render, converted)) return false;
      out = converted;
    }
    // The converter's own rounding may give a sample more or less than the length.
    out = out.first(static_cast<size_t>(std::min<int64_t>(out.size(), length - delivered)));
    // An empty block, such as one dropped whole as latency, does not reach the sink.
    if (!out.empty() && !sink(out)) return false;
    delivered += static_cast<int64_t>(out.size());
    if (progress) progress(static_cast<double>(rendered) / static_cast<double>(to_render));
  }
  // Silence makes up what the conversion fell short by, so the sink gets exactly `length` samples.
  if (delivered < length) {
    std::vector<float> silence(static_cast<size_t>(length - delivered), 0.0f);
    if (!sink(silence)) return false;
  }
  return true;
}
