#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/workspace.h"
#include "sound/speaker_synth.h"
#include "support/audio_analysis.h"

// A tune of tones and rests as the program plays it, and what a recording of it shows against
// the same calls rendered offline at exactly their times: how far each tone's start lies from
// its schedule, how far each tone's length is from its own, the tempo, and whether any tone
// broke in two (a silence inside it) or went missing. Header-only, for the end-to-end tests and
// the playback benchmark alike.

namespace heard_tune {

// A playback slot: 31 ms, 1488 samples.
constexpr int kSlotSamples = 1488;
constexpr uint8_t kRest = 143;

struct Group {
  uint8_t code;
  int slots;
};

// Groups of 1 to 4 slots over four high tones a third or more apart, so that every change
// shows in the spacing of the zero crossings, with a rest every few groups; never two equal
// neighbours, and it begins with a tone.
inline std::vector<Group> Tune(int slots, uint32_t seed) {
  constexpr uint8_t kCodes[] = {79, 84, 88, 91};  // 1568, 2093, 2637, 3136 Hz
  std::vector<Group> groups;
  size_t last = 0;
  for (int slot = 0; slot < slots;) {
    seed = seed * 1103515245 + 12345;
    const int length = std::min(1 + static_cast<int>((seed >> 24) % 4), slots - slot);
    const bool rest = !groups.empty() && groups.back().code != kRest && (seed >> 12) % 4 == 0 &&
                      slot + length < slots;
    if (rest) {
      groups.push_back({kRest, length});
    } else {
      last = (last + 1 + (seed >> 16) % 3) % 4;
      groups.push_back({kCodes[last], length});
    }
    slot += length;
  }
  return groups;
}

// The note file's bytes: one a slot.
inline std::string NoteBytes(const std::vector<Group>& groups) {
  std::string bytes;
  for (const Group& g : groups)
    bytes.append(static_cast<size_t>(g.slots), static_cast<char>(g.code));
  return bytes;
}

inline double HalfPeriodSamples(uint8_t code) {
  return kSynthRateHz / HeardPitchHz(TimerDivisor(FrequencyTable[code])) / 2;
}

// A stretch of one tone: from the first to the last of a run of zero crossings spaced by its
// half period, in samples.
struct Stretch {
  uint8_t code;
  double first;
  double last;
};

inline std::vector<Stretch> Stretches(std::span<const float> samples,
                                      const std::vector<Group>& groups) {
  std::vector<uint8_t> codes;
  for (const Group& g : groups) {
    if (g.code != kRest && std::find(codes.begin(), codes.end(), g.code) == codes.end()) {
      codes.push_back(g.code);
    }
  }
  const std::vector<double> crossings = audio_analysis::Crossings(samples, 0);
  // Each gap between crossings told as one of the tones, or as none.
  const auto tone_of = [&](double gap) -> int {
    for (size_t t = 0; t < codes.size(); ++t) {
      if (std::abs(gap - HalfPeriodSamples(codes[t])) < 0.4) return static_cast<int>(t);
    }
    return -1;
  };
  constexpr size_t kLeastRun = 4;
  std::vector<Stretch> found;
  size_t run_start = 0;
  int run_tone = -1;
  for (size_t i = 1; i <= crossings.size(); ++i) {
    const int tone = i < crossings.size() ? tone_of(crossings[i] - crossings[i - 1]) : -1;
    if (tone == run_tone && tone >= 0) continue;
    if (run_tone >= 0 && i - 1 - run_start >= kLeastRun) {
      found.push_back(
          {codes[static_cast<size_t>(run_tone)], crossings[run_start], crossings[i - 1]});
    }
    run_tone = tone;
    run_start = i - 1;
  }
  return found;
}

// The calls the playback makes, one a slot from `start_sample` on, and the speaker off at the
// end, rendered offline.
inline std::vector<float> RenderedTune(const std::vector<Group>& groups) {
  constexpr int64_t kStart = 1000;
  std::vector<SpeakerEvent> events;
  int64_t slot = 0;
  for (const Group& g : groups) {
    for (int s = 0; s < g.slots; ++s, ++slot) {
      events.push_back({SampleTime(kStart + slot * kSlotSamples), SpeakerEvent::Kind::kTone,
                        FrequencyTable[g.code]});
    }
  }
  events.push_back({SampleTime(kStart + slot * kSlotSamples), SpeakerEvent::Kind::kOff, 0});
  return RenderSpeakerCalls(events, kStart + (slot + 10) * kSlotSamples);
}

struct Heard {
  size_t stretches_expected = 0;
  size_t stretches_heard = 0;
  // Where the first disagreement in the stretches' order lies, in seconds of the recording,
  // when they differ: a tone broken by a silence, missing or doubled.
  double first_disagreement_s = -1;
  // Each tone's start against its schedule and each tone's length against its own, in ms,
  // beside the median of the starts' offsets (where the recording holds the tune).
  std::vector<double> start_errors_ms;
  std::vector<double> length_errors_ms;
  // The heard time line against the scheduled one: 0 is exact, 1e-4 is 0.01 % slow.
  double tempo_error = 0;

  bool AllThere() const {
    return stretches_heard == stretches_expected && first_disagreement_s < 0;
  }
  double WorstStartMs() const { return Worst(start_errors_ms); }
  double WorstLengthMs() const { return Worst(length_errors_ms); }
  static double Worst(const std::vector<double>& errors) {
    double worst = 0;
    for (double e : errors) worst = std::max(worst, std::abs(e));
    return worst;
  }
};

inline Heard Hear(std::span<const float> recording, const std::vector<Group>& groups) {
  const std::vector<float> rendered = RenderedTune(groups);
  const std::vector<Stretch> expected = Stretches(rendered, groups);
  const std::vector<Stretch> heard = Stretches(recording, groups);
  Heard result;
  result.stretches_expected = expected.size();
  result.stretches_heard = heard.size();
  for (size_t i = 0; i < std::min(expected.size(), heard.size()); ++i) {
    if (heard[i].code != expected[i].code) {
      result.first_disagreement_s = heard[i].first / kSynthRateHz;
      break;
    }
  }
  if (!result.AllThere()) return result;
  if (expected.size() < 2) return result;

  // Where one tone gives way to the next, the band-pass rings through a few half periods
  // that match neither, more or fewer as the two tones' phases fall, which differ from the
  // offline rendering's: the change is taken as the middle of that stretch. After a rest, a
  // tone begins at its first crossing; before one, it ends at its last.
  const auto edges = [&](const std::vector<Stretch>& stretches, std::vector<double>& starts,
                         std::vector<double>& ends) {
    for (size_t i = 0; i < stretches.size(); ++i) {
      const bool after_tone =
          i > 0 && expected[i].first - expected[i - 1].last < 0.002 * kSynthRateHz;
      const bool before_tone = i + 1 < stretches.size() &&
                               expected[i + 1].first - expected[i].last < 0.002 * kSynthRateHz;
      starts.push_back(after_tone ? (stretches[i - 1].last + stretches[i].first) / 2
                                  : stretches[i].first);
      ends.push_back(before_tone ? (stretches[i].last + stretches[i + 1].first) / 2
                                 : stretches[i].last);
    }
  };
  std::vector<double> expected_starts, expected_ends, heard_starts, heard_ends;
  edges(expected, expected_starts, expected_ends);
  edges(heard, heard_starts, heard_ends);

  std::vector<double> offsets;
  for (size_t i = 0; i < expected.size(); ++i)
    offsets.push_back(heard_starts[i] - expected_starts[i]);
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t i = 0; i < expected.size(); ++i) {
    result.start_errors_ms.push_back((offsets[i] - median) * 1e3 / kSynthRateHz);
    result.length_errors_ms.push_back(
        ((heard_ends[i] - heard_starts[i]) - (expected_ends[i] - expected_starts[i])) * 1e3 /
        kSynthRateHz);
  }
  // The least-squares slope of heard against scheduled starts.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const double x = expected_starts[i];
    const double y = heard_starts[i];
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  result.tempo_error = (n * sxy - sx * sy) / (n * sxx - sx * sx) - 1;
  return result;
}

}  // namespace heard_tune
