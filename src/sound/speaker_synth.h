#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "platform/pit.h"

// The PC's timer channel 2 driving the speaker, made audible: the square wave the timer puts
// out, every edge band-limited so that no harmonic folds back into hearing, then a band-pass
// shaped like the speaker's small paper cone. Pure: timestamped speaker calls in, samples
// out. The sound card backend plays it at 48 kHz; an offline rendering at any rate.

constexpr int kSynthRateHz = 48000;
// Synthesis time, in units small enough that one sample and one period of the timer clock
// are both whole numbers of them, so edge times are exact and the phase never drifts: at a
// rate of R Hz a unit is 1 / (R x 1193182 / g) s, g the greatest common divisor of the two.
using SynthTime = int64_t;

struct SynthRate {
  constexpr explicit SynthRate(int rate)
      : rate_hz(rate),
        units_per_sample(kTimerClockHz / std::gcd(int64_t{rate}, kTimerClockHz)),
        units_per_timer_clock(rate / std::gcd(int64_t{rate}, kTimerClockHz)) {}
  constexpr SynthTime UnitsPerSecond() const { return units_per_sample * rate_hz; }
  constexpr SynthTime SampleTime(int64_t sample) const { return sample * units_per_sample; }

  int rate_hz;
  SynthTime units_per_sample;
  SynthTime units_per_timer_clock;
};

// The sound card's rate, 48 kHz: a unit is 1 / 28636368000 s.
constexpr SynthRate kCardRate{kSynthRateHz};
constexpr SynthTime kUnitsPerSample = kCardRate.units_per_sample;
constexpr SynthTime kUnitsPerTimerClock = kCardRate.units_per_timer_clock;
static_assert(kUnitsPerSample * kSynthRateHz == kUnitsPerTimerClock * kTimerClockHz);
static_assert(kUnitsPerSample == 596591 && kUnitsPerTimerClock == 24000);
static_assert(SynthRate(44100).units_per_sample == 596591 &&
              SynthRate(44100).units_per_timer_clock == 22050);

constexpr SynthTime SampleTime(int64_t sample) { return kCardRate.SampleTime(sample); }

struct SpeakerEvent {
  enum class Kind : uint8_t { kTone, kOff };
  SynthTime at;
  Kind kind;
  uint32_t freq_hz;  // tones only
};

struct SynthOptions {
  // Without it the output is the band-limited square itself, before the cone: the edges
  // then show as clean zero crossings, which is what timing measurements need.
  bool band_pass = true;
  // Samples a second; the events' times are in this rate's units (SynthRate).
  int rate_hz = kSynthRateHz;
};

class SpeakerSynth {
 public:
  // An edge is centred this many samples after its time: the delay of the edge filter,
  // the fixed latency of the synthesis (0.5 ms at 48 kHz).
  static constexpr int kLatencySamples = 24;

  explicit SpeakerSynth(SynthOptions options = {});

  // Renders the next out.size() samples. `events` are in time order; those timed before the
  // end of these samples are applied (one timed before their start acts on the first of them)
  // and their number is returned. Allocates nothing, so the audio callback can call it.
  size_t Render(std::span<const SpeakerEvent> events, std::span<float> out);
  int64_t RenderedSamples() const { return first_sample_; }
  const SynthRate& Rate() const { return rate_; }

 private:
  // The samples one edge reaches: those after its own, up to where its step has settled.
  static constexpr int kTaps = 2 * kLatencySamples + 1;
  static constexpr int kMaxBlock = 1024;

  enum class State { kRest, kTone, kSilentTone };
  // The band-limited edge table, computed once: it is the same in samples at every rate.
  struct Tables;
  static const Tables& SharedTables();

  // A second-order Butterworth section, as a bilinear transform of the analogue filter.
  struct Biquad {
    static Biquad HighPass(double corner_hz, int rate_hz);
    static Biquad LowPass(double corner_hz, int rate_hz);
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double Step(double x) {
      double y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      return y;
    }
  };

  size_t RenderBlock(std::span<const SpeakerEvent> events, std::span<float> out);
  void Apply(const SpeakerEvent& event, SynthTime at);
  void Edge();
  // Timer clocks of the half-period that follows an edge to `level`.
  uint32_t HalfPeriodClocks(float level) const;
  // Moves the square to `level` with a band-limited step centred kLatencySamples after `at`.
  void StepTo(SynthTime at, float level);
  void SetGainTarget(SynthTime at, bool audible);

  SynthOptions options_;
  SynthRate rate_;
  const Tables* tables_;
  // The fade in and out of an inaudible tone, 4 ms at every rate: its gain at each sample.
  std::vector<double> fade_;
  Biquad high_pass_;
  Biquad low_pass_;

  int64_t first_sample_ = 0;  // of the block being rendered
  State state_ = State::kRest;
  uint32_t divisor_ = 0;
  float level_ = 0;       // of the square after the last edge: 0 at rest
  float next_level_ = 0;  // after the next edge
  SynthTime next_edge_ = 0;
  SynthTime last_edge_ = 0;
  bool gain_target_ = true;
  int fade_samples_;
  int fade_position_;
  int fade_target_;
  double square_ = 0;  // the band-limited square: the running sum of deltas_
  // Where the latest step has settled, and the level it settles at: the sum is set exactly
  // there, so that rounding never builds up.
  int64_t settle_sample_ = -1;
  float settle_level_ = 0;

  // Indexed from first_sample_: how much the edges move the square from one sample to the
  // next; the gain changes (-1: none); the level after the steps of a sample (NaN: none).
  std::array<float, kMaxBlock + kTaps> deltas_{};
  std::array<int8_t, kMaxBlock + kTaps> gain_changes_;
  std::array<float, kMaxBlock> step_levels_;
};

// The calls rendered from time 0 on, `sample_count` samples of them.
std::vector<float> RenderSpeakerCalls(std::span<const SpeakerEvent> events, int64_t sample_count,
                                      SynthOptions options = {});
