#include "sound/speaker_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "shell/workspace.h"
#include "support/audio_analysis.h"

namespace {

using audio_analysis::Crossings;
using audio_analysis::Decibels;
using audio_analysis::Peak;
using audio_analysis::PeakFrequencyHz;
using audio_analysis::PowerSpectrum;

constexpr double kRate = kSynthRateHz;
constexpr double kLatency = SpeakerSynth::kLatencySamples;

SynthTime At(double sample) { return std::llround(sample * kUnitsPerSample); }
SpeakerEvent ToneAt(double sample, uint32_t freq_hz) {
  return {At(sample), SpeakerEvent::Kind::kTone, freq_hz};
}
SpeakerEvent OffAt(double sample) { return {At(sample), SpeakerEvent::Kind::kOff, 0}; }

std::vector<float> Render(const std::vector<SpeakerEvent>& events, double seconds,
                          bool band_pass = true) {
  return RenderSpeakerCalls(events, std::llround(seconds * kRate), {band_pass});
}

std::span<const float> Part(const std::vector<float>& samples, size_t first, size_t count) {
  return std::span<const float>(samples).subspan(first, count);
}

double Pitch(uint32_t freq_hz) { return HeardPitchHz(TimerDivisor(freq_hz)); }

// The level of the component at freq_hz, in dBFS: its main lobe in the spectrum.
double LevelAt(std::span<const float> samples, double freq_hz) {
  const size_t size = 65536;
  const std::vector<double> power = PowerSpectrum(samples, size);
  const auto centre = static_cast<long>(std::lround(freq_hz * size / kRate));
  double sum = 0;
  for (long k = centre - 5; k <= centre + 5; ++k) sum += power[static_cast<size_t>(k)];
  return Decibels(sum);
}

// How far below the fundamental everything that is not a harmonic of it lies, between 20 Hz
// and 20 kHz: what aliasing would put there.
double NonHarmonicMarginDb(std::span<const float> samples, double fundamental_hz) {
  const size_t size = 65536;
  const std::vector<double> power = PowerSpectrum(samples, size);
  const double bin_hz = kRate / size;
  double fundamental = 0;
  double other = 0;
  for (size_t k = 0; k < power.size(); ++k) {
    const double f = k * bin_hz;
    if (f < 20 || f > 20000) continue;
    const double harmonic = std::round(f / fundamental_hz);
    const bool on_harmonic = harmonic >= 1 && std::abs(f - harmonic * fundamental_hz) <= 6 * bin_hz;
    if (on_harmonic && harmonic == 1) fundamental += power[k];
    if (!on_harmonic) other += power[k];
  }
  return Decibels(fundamental) - Decibels(other);
}

// The strongest component in 20 Hz..20 kHz, any lobe, in dBFS.
double LoudestComponentDb(std::span<const float> samples) {
  const size_t size = 65536;
  const std::vector<double> power = PowerSpectrum(samples, size);
  const double bin_hz = kRate / size;
  double loudest = 0;
  for (size_t k = 5; k + 5 < power.size(); ++k) {
    if (k * bin_hz < 20 || k * bin_hz > 20000) continue;
    loudest = std::max(loudest, std::accumulate(&power[k - 5], &power[k + 6], 0.0));
  }
  return Decibels(loudest);
}

// The peak of each window of `window` samples from `first` on.
std::vector<double> Envelope(const std::vector<float>& samples, size_t first, size_t count,
                             size_t window) {
  std::vector<double> envelope;
  for (size_t start = first; start + window <= first + count; start += window) {
    envelope.push_back(Peak(samples, start, start + window));
  }
  return envelope;
}

}  // namespace

TEST(TimerDivisor, Is1193180OverTheRequestAndNothingAt18HzOrLess) {
  struct Case {
    uint32_t freq_hz;
    uint32_t divisor;
  };
  const Case cases[] = {
      {0, 0},      {1, 0},       {17, 0},     {18, 0},     {19, 62798}, {20, 59659}, {439, 2717},
      {440, 2711}, {1000, 1193}, {18794, 63}, {19945, 59}, {63217, 18}, {65535, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimerDivisor(c.freq_hz), c.divisor) << c.freq_hz << " Hz";
  }
  // The pitch heard divides the timer's real clock, 2 Hz faster than the dividend.
  EXPECT_NEAR(HeardPitchHz(2711), 440.1261, 1e-4);
  EXPECT_NEAR(HeardPitchHz(18), 66287.89, 1e-2);
}

TEST(SpeakerSynth, RequestsOf18HzOrLessLeaveTheSpeakerAsItIs) {
  const std::vector<float> silence(24000, 0.0f);
  const std::vector<float> tone = Render({ToneAt(0, 440)}, 0.5);
  for (uint32_t low_hz : {0u, 1u, 16u, 17u, 18u}) {
    SCOPED_TRACE(std::to_string(low_hz) + " Hz");
    EXPECT_EQ(Render({ToneAt(100, low_hz)}, 0.5), silence);
    EXPECT_EQ(Render({ToneAt(0, 440), ToneAt(6000.5, low_hz), ToneAt(12000, low_hz)}, 0.5), tone);
  }
  // 19 Hz is the lowest tone there is.
  const std::vector<float> lowest = Render({ToneAt(0, 19)}, 4, false);
  EXPECT_NEAR(PeakFrequencyHz(Part(lowest, 4800, 180000), kRate, 10, 30), Pitch(19), 1e-3);
}

TEST(SpeakerSynth, SoundsThePitchOfTheTimerDivisor) {
  // Code 57 is the A of octave 4 (439 Hz); 440 Hz is the request whose divisor is 2711.
  std::vector<uint32_t> requests = {440};
  for (int code : {12, 24, 45, 57, 69, 84, 96, 108, 119, 122})
    requests.push_back(FrequencyTable[code]);
  for (uint32_t freq_hz : requests) {
    SCOPED_TRACE(std::to_string(freq_hz) + " Hz");
    const std::vector<float> samples = Render({ToneAt(0, freq_hz)}, 4);
    const double measured = PeakFrequencyHz(Part(samples, 4800, samples.size() - 4800), kRate,
                                            0.8 * freq_hz, 1.2 * freq_hz);
    EXPECT_NEAR(measured / Pitch(freq_hz), 1.0, 1e-4);
  }
}

TEST(SpeakerSynth, TonesAboveHearingAreSilent) {
  // Code 123 asks for 19945 Hz, but its divisor sounds 20223 Hz.
  for (int code = 123; code <= 143; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const std::vector<float> samples = Render({ToneAt(0, FrequencyTable[code])}, 1);
    EXPECT_LT(LoudestComponentDb(Part(samples, 0, 48000)), -60);
    EXPECT_EQ(Peak(samples, 0, samples.size()), 0.0);
  }
}

TEST(SpeakerSynth, HighTonesDoNotFoldBack) {
  for (int code = 108; code <= 122; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const uint32_t freq_hz = FrequencyTable[code];
    const std::vector<float> samples = Render({ToneAt(0, freq_hz)}, 1.5);
    EXPECT_GT(NonHarmonicMarginDb(Part(samples, 4800, 65536), Pitch(freq_hz)), 50);
  }
}

TEST(SpeakerSynth, TheFoldBackMeasureCatchesANaiveSquare) {
  // A square sampled without band-limiting, as a simple synthesiser would make it.
  const uint32_t divisor = TimerDivisor(FrequencyTable[119]);
  std::vector<float> naive(70000);
  for (size_t n = 0; n < naive.size(); ++n) {
    const double clocks = static_cast<double>(n) * kTimerClockHz / kRate;
    naive[n] = std::fmod(clocks, divisor) < divisor / 2.0 ? 0.25f : -0.25f;
  }
  EXPECT_LT(NonHarmonicMarginDb(Part(naive, 0, 65536), HeardPitchHz(divisor)), 30);
}

TEST(SpeakerSynth, ChangesLandAtTheirTimePlusTheFixedLatency) {
  // Times all through a period of the first tone, and next to the renderer's internal blocks.
  std::vector<double> times = {1023.6, 1024.0, 2047.99, 47999.9};
  for (int i = 0; i < 48; ++i) times.push_back(5000.37 + i * 1.173);
  const std::vector<double> old_edges = Crossings(Render({ToneAt(0, 440)}, 1.2, false), 0);
  const double old_period = 2711.0 / (kTimerClockHz / kRate);
  const double new_period = 1193.0 / (kTimerClockHz / kRate);
  for (double at : times) {
    SCOPED_TRACE("at sample " + std::to_string(at));
    const double heard = at + kLatency;

    // From rest: the first edge rises through half the level.
    const std::vector<float> start = Render({ToneAt(at, 440)}, 1.2, false);
    const double level = Peak(start, static_cast<size_t>(heard) + 1000, start.size());
    EXPECT_NEAR(Crossings(start, level / 2).front(), heard, 1);

    // Where an edge of the old tone falls within a sample or two of the change, the two edges
    // blur into one another and no crossing tells the time; those times are left out.
    if (std::any_of(old_edges.begin(), old_edges.end(),
                    [&](double e) { return std::abs(e - heard) < 2; })) {
      continue;
    }

    // A new pitch: from the first edge at the change on, the edges keep the new spacing.
    // (Crossings found by straight lines between samples are off by a few hundredths.)
    const std::vector<float> change = Render({ToneAt(0, 440), ToneAt(at, 1000)}, 1.2, false);
    const std::vector<double> edges = Crossings(change, 0);
    auto first_new =
        std::find_if(edges.begin(), edges.end(), [&](double e) { return e > heard - 1; });
    ASSERT_NE(first_new, edges.end());
    EXPECT_NEAR(*first_new, heard, 1);
    for (auto e = first_new; e + 2 < edges.end() && e < first_new + 20; ++e) {
      EXPECT_NEAR(*(e + 2) - *e, new_period, 0.05);
    }
    if (first_new - edges.begin() >= 3) {
      EXPECT_NEAR(*(first_new - 1) - *(first_new - 3), old_period, 0.05);
    }

    // Off: the last edge falls back through half the level, and then all is still.
    const std::vector<float> off = Render({ToneAt(0, 440), OffAt(at)}, 1.2, false);
    const std::vector<double> falls = Crossings(off, level / 2);
    const std::vector<double> rises = Crossings(off, -level / 2);
    const double last =
        std::max(falls.empty() ? 0 : falls.back(), rises.empty() ? 0 : rises.back());
    EXPECT_NEAR(last, heard, 1);
    EXPECT_LT(Peak(off, static_cast<size_t>(heard) + 30, off.size()), 1e-6);
  }
}

// At any rate the edges are those of the timer: the square of an odd divisor at its exact
// period, its phase held over a whole second, starting its latency after its time.
TEST(SpeakerSynth, EveryRateKeepsTheTimersEdges) {
  for (int rate_hz : {44100, 22050, 8000, 96000, 192000}) {
    SCOPED_TRACE(rate_hz);
    const SynthRate rate(rate_hz);
    const double start = 100.25;  // samples
    const std::vector<SpeakerEvent> events = {
        {std::llround(start * static_cast<double>(rate.units_per_sample)),
         SpeakerEvent::Kind::kTone, 440}};
    const std::vector<float> samples =
        RenderSpeakerCalls(events, rate_hz, {.band_pass = false, .rate_hz = rate_hz});
    // The first edge rises from rest through half the level; the others cross zero.
    const double level = Peak(samples, 0, samples.size());
    EXPECT_NEAR(Crossings(samples, level / 2).front(), start + kLatency, 1);
    std::vector<double> edges = Crossings(samples, 0);
    std::erase_if(edges, [&](double at) { return at < start + kLatency + 2; });
    ASSERT_GT(edges.size(), 800u);
    const double period = 2711.0 * rate_hz / kTimerClockHz;  // samples
    const size_t periods = (edges.size() - 2) / 2;
    EXPECT_NEAR((edges[2 * periods] - edges[0]) / static_cast<double>(periods), period, 1e-3);
    // The divisor is odd: low for 1355 clocks of the timer, then high for 1356.
    EXPECT_NEAR(edges[2 * periods + 1] - edges[2 * periods], 1355.0 * rate_hz / kTimerClockHz,
                0.05);
  }
}

TEST(SpeakerSynth, ANewPitchFollowsWithoutAGap) {
  const std::vector<float> samples = Render({ToneAt(0, 440), ToneAt(1500, 1046), ToneAt(3000.3, 98),
                                             ToneAt(4500.7, 3951), ToneAt(6000, 130), OffAt(9000)},
                                            0.25, false);
  const double level = Peak(samples, 100, 9000);
  // Between edges the square holds its full level: it is never near zero for longer than an
  // edge takes to pass.
  size_t quiet_run = 0;
  size_t longest = 0;
  for (size_t n = static_cast<size_t>(kLatency) + 2; n < 9000 + kLatency - 2; ++n) {
    quiet_run = std::abs(samples[n]) < level / 2 ? quiet_run + 1 : 0;
    longest = std::max(longest, quiet_run);
  }
  EXPECT_LE(longest, 2u);
}

TEST(SpeakerSynth, AChangeJustAfterAnEdgeLeavesNoSliverOfAPulse) {
  const std::vector<double> old_edges = Crossings(Render({ToneAt(0, 440)}, 0.1, false), 0);
  for (double after : {0.1, 0.4, 0.8}) {
    SCOPED_TRACE(std::to_string(after) + " samples after an edge");
    const double at = old_edges[10] - kLatency + after;
    const std::vector<float> samples = Render({ToneAt(0, 440), ToneAt(at, 1000)}, 0.1, false);
    const double level = Peak(samples, 100, samples.size());
    const std::vector<double> crossings = Crossings(Part(samples, 100, samples.size() - 100), 0);
    // Every edge passes zero once, and none follows another closer than the new half-period.
    size_t entries = 0;
    for (size_t n = 101; n < samples.size(); ++n) {
      if (std::abs(samples[n - 1]) >= level / 2 && std::abs(samples[n]) < level / 2) ++entries;
    }
    EXPECT_EQ(entries, crossings.size());
    for (size_t i = 1; i < crossings.size(); ++i) EXPECT_GT(crossings[i] - crossings[i - 1], 20);
  }
}

TEST(SpeakerSynth, AToneAskedForEverySlotSoundsAsOneTone) {
  std::vector<SpeakerEvent> every_slot;
  for (int slot = 0; slot < 32; ++slot) every_slot.push_back(ToneAt(slot * 1500, 466));
  every_slot.push_back(OffAt(32 * 1500));
  EXPECT_EQ(Render(every_slot, 1.1), Render({ToneAt(0, 466), OffAt(32 * 1500)}, 1.1));
}

TEST(SpeakerSynth, RenderingInPiecesGivesTheSameSamples) {
  const std::vector<SpeakerEvent> events = {
      ToneAt(10.2, 523), ToneAt(1500, 63217), ToneAt(3000, 15804), ToneAt(4000.5, 18),
      ToneAt(4500, 98),  OffAt(7000.9),       ToneAt(9000, 2093)};
  const std::vector<float> whole = Render(events, 0.25);
  for (size_t piece : {1u, 7u, 240u, 1000u, 4096u}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    SpeakerSynth synth;
    std::vector<float> pieces(whole.size());
    size_t used = 0;
    for (size_t done = 0; done < pieces.size(); done += piece) {
      const size_t count = std::min(piece, pieces.size() - done);
      used += synth.Render(std::span(events).subspan(used), std::span(pieces).subspan(done, count));
    }
    EXPECT_EQ(used, events.size());
    EXPECT_EQ(pieces, whole);
  }
}

TEST(SpeakerSynth, RestIsSilenceWithNoDcLeft) {
  const std::vector<float> samples = Render({ToneAt(4800, 98), OffAt(28800)}, 1.5);
  EXPECT_EQ(Peak(samples, 0, 4800), 0.0);
  EXPECT_GT(Peak(samples, 4800, 28800), 0.1);
  EXPECT_LT(Peak(samples, 28800 + 2400, samples.size()), 1e-5);  // 50 ms after the off
  EXPECT_LT(Peak(samples, 48000, samples.size()), 1e-7);
}

TEST(SpeakerSynth, TheConePassesRoughly120HzTo4500Hz) {
  struct Case {
    uint32_t freq_hz;
    double min_loss_db;
    double max_loss_db;
  };
  const Case cases[] = {{50, 12, 30}, {120, 1, 5}, {1000, -1, 1}, {4500, 1, 5}, {11000, 12, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.freq_hz) + " Hz");
    const std::vector<float> cone = Render({ToneAt(0, c.freq_hz)}, 1.5);
    const std::vector<float> raw = Render({ToneAt(0, c.freq_hz)}, 1.5, false);
    const double loss = LevelAt(Part(raw, 4800, 65536), Pitch(c.freq_hz)) -
                        LevelAt(Part(cone, 4800, 65536), Pitch(c.freq_hz));
    EXPECT_GE(loss, c.min_loss_db);
    EXPECT_LE(loss, c.max_loss_db);
  }
}

TEST(SpeakerSynth, SilenceFadesInAndOutWithoutAClick) {
  constexpr size_t kWindow = 24;  // half a millisecond
  const size_t heard = 24000 + static_cast<size_t>(kLatency);

  // Into a rest: the tone dies away over a few milliseconds instead of stopping dead.
  const std::vector<float> out = Render({ToneAt(0, 1000), ToneAt(24000, 63217)}, 1, false);
  const double level = Peak(out, 12000, 24000);
  const std::vector<double> dying = Envelope(out, heard, 480, kWindow);
  EXPECT_GT(dying[1], level / 2);
  for (size_t i = 1; i < dying.size(); ++i) EXPECT_LT(dying[i - 1] - dying[i], 0.3 * level);
  EXPECT_EQ(Peak(out, heard + 240, out.size()), 0.0);

  // Out of a rest: the tone swells in the same way.
  const std::vector<float> in = Render({ToneAt(0, 63217), ToneAt(24000, 1000)}, 1, false);
  EXPECT_EQ(Peak(in, 0, heard), 0.0);
  const std::vector<double> swelling = Envelope(in, heard, 480, kWindow);
  EXPECT_LT(swelling[1], level / 2);
  for (size_t i = 1; i < swelling.size(); ++i) {
    EXPECT_LT(swelling[i] - swelling[i - 1], 0.3 * level);
  }
  EXPECT_NEAR(Peak(in, heard + 240, in.size()), level, 0.02 * level);

  // A rest between two tones: no thump either, whatever level the square was left at.
  const std::vector<float> through =
      Render({ToneAt(0, 98), ToneAt(12345.6, 63217), ToneAt(36000, 98)}, 1);
  EXPECT_LT(Peak(through, 12345 + 240 + 2400, 36000), 1e-5);
}

TEST(SpeakerSynth, AnyRequestIsSafe) {
  std::vector<SpeakerEvent> events;
  for (uint32_t freq_hz = 0; freq_hz <= 65535; ++freq_hz) {
    events.push_back(ToneAt(freq_hz * 3.7, freq_hz));
    if (freq_hz % 1000 == 0) events.push_back(OffAt(freq_hz * 3.7 + 1));
  }
  const std::vector<float> samples = Render(events, 65536 * 3.7 / kRate + 0.1);
  for (float sample : samples) ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) < 1);
}
