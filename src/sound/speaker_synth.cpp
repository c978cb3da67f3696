#include "sound/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int kPhases = 256;      // sub-sample positions of an edge; taps are interpolated between
constexpr double kFadeS = 0.004;  // long enough not to click, short enough not to smear
constexpr float kLevel = 0.25f;   // the square swings between -kLevel and +kLevel

// An edge is the step response of a Kaiser-windowed sinc, 48 samples long. Its cutoff at half
// the sample rate puts the sinc's zeros on the samples; beta = 12 holds everything from 0.58
// of the rate up more than 115 dB down (28 kHz at 48 kHz), so nothing that would fold back
// below 20 kHz survives; at 44.1 kHz what folds lands above 18 kHz, where the cone has taken
// it down another 24 dB.
constexpr double kCutoffCyclesPerSample = 0.5;
constexpr double kKaiserBeta = 12.0;

// The cone: it hardly moves below about 120 Hz and cannot follow much above 4.5 kHz.
constexpr double kConeLowHz = 120;
constexpr double kConeHighHz = 4500;

constexpr SynthTime kNever = INT64_MAX;

// The windowed sinc at x samples from its centre.
double EdgeImpulse(double x) {
  constexpr double half = SpeakerSynth::kLatencySamples;
  const double r = x / half;
  if (r * r >= 1) return 0;
  const double window = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(1 - r * r)) /
                        std::cyl_bessel_i(0.0, kKaiserBeta);
  const double sinc =
      x == 0 ? 2 * kCutoffCyclesPerSample
             : std::sin(2 * std::numbers::pi * kCutoffCyclesPerSample * x) / (std::numbers::pi * x);
  return sinc * window;
}

}  // namespace

struct SpeakerSynth::Tables {
  // For an edge at phase p / kPhases of a sample: how far its unit step moves the square from
  // each sample to the next, for the kTaps samples after the edge's own. Each row sums to 1.
  // `slope` leads to phase p + 1.
  std::array<std::array<float, kTaps>, kPhases> value;
  std::array<std::array<float, kTaps>, kPhases> slope;
};

// The table holds differences of the sampled continuous step, not samples of the impulse: the
// running sum then gives back the band-limited step exactly. Summing sampled impulses instead
// would act as a digital integrator on their aliases, lifting those that fold to low
// frequencies by tens of decibels.
const SpeakerSynth::Tables& SpeakerSynth::SharedTables() {
  // On the heap: the tables are too big for a thread's stack.
  static const std::unique_ptr<const Tables> tables = [] {
    // The step at every 1 / kPhases of a sample across the impulse, by Simpson's rule.
    constexpr int half = kLatencySamples;
    constexpr int points = 2 * half * kPhases + 1;
    constexpr double spacing = 1.0 / kPhases;
    std::vector<double> step(points, 0.0);
    for (int i = 1; i < points; ++i) {
      const double left = -half + (i - 1) * spacing;
      step[i] = step[i - 1] + spacing / 6 *
                                  (EdgeImpulse(left) + 4 * EdgeImpulse(left + spacing / 2) +
                                   EdgeImpulse(left + spacing));
    }
    const double total = step.back();
    auto step_at = [&](int index) { return step[std::clamp(index, 0, points - 1)] / total; };

    auto made = std::make_unique<Tables>();
    std::array<double, kTaps> row{};
    std::array<double, kTaps> next_row{};
    auto fill_row = [&](int phase, std::array<double, kTaps>& out) {
      // Tap j is the sample j + 1 after the edge's, (j + 1 - phase / kPhases - half) samples
      // from the centre of the delayed edge.
      for (int j = 0; j < kTaps; ++j) {
        const int index = (j + 1) * kPhases - phase;
        out[j] = step_at(index) - step_at(index - kPhases);
      }
    };
    fill_row(0, row);
    for (int p = 0; p < kPhases; ++p) {
      fill_row(p + 1, next_row);
      for (int j = 0; j < kTaps; ++j) {
        made->value[p][j] = static_cast<float>(row[j]);
        made->slope[p][j] = static_cast<float>(next_row[j] - row[j]);
      }
      row = next_row;
    }
    return made;
  }();
  return *tables;
}

SpeakerSynth::Biquad SpeakerSynth::Biquad::HighPass(double corner_hz, int rate_hz) {
  const double w = 2 * std::numbers::pi * corner_hz / rate_hz;
  const double alpha = std::sin(w) / std::numbers::sqrt2;  // Q = 1 / sqrt(2)
  const double a0 = 1 + alpha;
  const double c = std::cos(w);
  return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

SpeakerSynth::Biquad SpeakerSynth::Biquad::LowPass(double corner_hz, int rate_hz) {
  const double w = 2 * std::numbers::pi * corner_hz / rate_hz;
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double a0 = 1 + alpha;
  const double c = std::cos(w);
  return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

SpeakerSynth::SpeakerSynth(SynthOptions options)
    : options_(options),
      rate_(options.rate_hz),
      tables_(&SharedTables()),
      high_pass_(Biquad::HighPass(kConeLowHz, options.rate_hz)),
      low_pass_(Biquad::LowPass(kConeHighHz, options.rate_hz)),
      fade_samples_(static_cast<int>(std::lround(kFadeS * options.rate_hz))),
      fade_position_(fade_samples_),
      fade_target_(fade_samples_) {
  fade_.resize(static_cast<size_t>(fade_samples_) + 1);
  for (int i = 0; i <= fade_samples_; ++i) {
    fade_[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * i / fade_samples_);
  }
  gain_changes_.fill(-1);
  step_levels_.fill(std::nanf(""));
}

size_t SpeakerSynth::Render(std::span<const SpeakerEvent> events, std::span<float> out) {
  size_t used = 0;
  for (size_t done = 0; done < out.size();) {
    const size_t count = std::min<size_t>(out.size() - done, kMaxBlock);
    used += RenderBlock(events.subspan(used), out.subspan(done, count));
    done += count;
  }
  return used;
}

size_t SpeakerSynth::RenderBlock(std::span<const SpeakerEvent> events, std::span<float> out) {
  const size_t count = out.size();
  const SynthTime block_start = rate_.SampleTime(first_sample_);
  const SynthTime block_end = rate_.SampleTime(first_sample_ + static_cast<int64_t>(count));

  // First the edges and the events in time order, as deltas and gain changes...
  size_t used = 0;
  for (;;) {
    const SynthTime event_at =
        used < events.size() ? std::max(events[used].at, block_start) : kNever;
    const SynthTime edge_at = state_ == State::kTone ? next_edge_ : kNever;
    if (std::min(event_at, edge_at) >= block_end) break;
    if (edge_at < event_at) {
      Edge();
    } else {
      Apply(events[used++], event_at);
    }
  }

  // ...then sample by sample: sum the deltas into the square, fade, and shape.
  const std::vector<double>& fade = fade_;
  for (size_t i = 0; i < count; ++i) {
    if (gain_changes_[i] >= 0) fade_target_ = gain_changes_[i] ? fade_samples_ : 0;
    if (fade_position_ != fade_target_) fade_position_ += fade_position_ < fade_target_ ? 1 : -1;
    square_ += deltas_[i];
    const int64_t sample = first_sample_ + static_cast<int64_t>(i);
    if (sample == settle_sample_) square_ = settle_level_;
    // A step in this sample moves the square from the next one on.
    if (!std::isnan(step_levels_[i])) {
      settle_sample_ = sample + kTaps;
      settle_level_ = step_levels_[i];
      step_levels_[i] = std::nanf("");
    }
    double x = square_ * fade[fade_position_];
    if (options_.band_pass) x = low_pass_.Step(high_pass_.Step(x));
    out[i] = static_cast<float>(x);
  }

  std::copy(deltas_.begin() + count, deltas_.end(), deltas_.begin());
  std::fill(deltas_.end() - count, deltas_.end(), 0.0f);
  std::copy(gain_changes_.begin() + count, gain_changes_.end(), gain_changes_.begin());
  std::fill(gain_changes_.end() - count, gain_changes_.end(), int8_t{-1});
  first_sample_ += static_cast<int64_t>(count);
  return used;
}

void SpeakerSynth::Apply(const SpeakerEvent& event, SynthTime at) {
  if (event.kind == SpeakerEvent::Kind::kOff) {
    state_ = State::kRest;
    StepTo(at, 0);
    return;
  }
  const uint32_t divisor = TimerDivisor(event.freq_hz);
  if (divisor == 0) return;
  if (divisor < kMinAudibleDivisor) {
    // The square stops where it is and fades away; the fade hides the level it was left at.
    state_ = State::kSilentTone;
    divisor_ = divisor;
    if (gain_target_) SetGainTarget(at, false);
    return;
  }
  if (state_ == State::kTone && divisor == divisor_) return;  // the same count: nothing changes
  if (!gain_target_) SetGainTarget(at, true);
  const bool was_sounding = state_ == State::kTone;
  state_ = State::kTone;
  divisor_ = divisor;
  // The new count starts a fresh period at the next tick of the timer clock, with an edge:
  // the new pitch is heard at once and never waits for the old period to run out.
  const SynthTime clock = rate_.units_per_timer_clock;
  const SynthTime start = (at + clock - 1) / clock * clock;
  if (was_sounding && start - last_edge_ < rate_.units_per_sample) {
    // An edge has only just passed: a second one so close would cancel it into a tick. The
    // half-period that edge began becomes the new tone's first.
    next_edge_ = last_edge_ + HalfPeriodClocks(level_) * clock;
    next_level_ = -level_;
    return;
  }
  next_edge_ = start;
  next_level_ = level_ > 0 ? -kLevel : kLevel;
}

void SpeakerSynth::Edge() {
  StepTo(next_edge_, next_level_);
  next_level_ = -level_;
  last_edge_ = next_edge_;
  next_edge_ += HalfPeriodClocks(level_) * rate_.units_per_timer_clock;
}

uint32_t SpeakerSynth::HalfPeriodClocks(float level) const {
  // The timer's square wave mode keeps the output high one clock longer for an odd divisor.
  return level > 0 ? (divisor_ + 1) / 2 : divisor_ / 2;
}

void SpeakerSynth::StepTo(SynthTime at, float level) {
  const float size = level - level_;
  if (size == 0) return;
  level_ = level;
  const SynthTime units = rate_.units_per_sample;
  const int64_t sample = at / units;
  const double position = static_cast<double>(at % units) / static_cast<double>(units) * kPhases;
  const int phase = static_cast<int>(position);
  const float weight = static_cast<float>(position - phase);
  const std::array<float, kTaps>& value = tables_->value[phase];
  const std::array<float, kTaps>& slope = tables_->slope[phase];
  float* deltas = &deltas_[sample - first_sample_ + 1];
  for (int j = 0; j < kTaps; ++j) deltas[j] += size * (value[j] + weight * slope[j]);
  step_levels_[sample - first_sample_] = level;
}

void SpeakerSynth::SetGainTarget(SynthTime at, bool audible) {
  gain_target_ = audible;
  // Delayed like the edges, so that the fade meets the square where it is heard.
  gain_changes_[at / rate_.units_per_sample - first_sample_ + kLatencySamples] = audible ? 1 : 0;
}

std::vector<float> RenderSpeakerCalls(std::span<const SpeakerEvent> events, int64_t sample_count,
                                      SynthOptions options) {
  std::vector<float> samples(static_cast<size_t>(std::max<int64_t>(sample_count, 0)));
  SpeakerSynth synth(options);
  synth.Render(events, samples);
  return samples;
}
