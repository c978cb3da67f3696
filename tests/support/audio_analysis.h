#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

// Measurements on rendered audio for the speaker's tests: spectra, the exact frequency of a
// peak, and the times at which a signal crosses a level. Header-only, so that the unit tests
// and the end-to-end tests can both use it.

namespace audio_analysis {

// One-sided power spectrum of the first `size` samples (a power of two) under a 4-term
// Blackman-Harris window (side lobes 92 dB down). Scaled so that a sine of amplitude 1 sums to
// 1 over its main lobe: 10 log10 of a lobe's sum is the component's level in dBFS.
inline std::vector<double> PowerSpectrum(std::span<const float> samples, size_t size) {
  std::vector<std::complex<double>> data(size);
  double window_power = 0;
  for (size_t n = 0; n < size; ++n) {
    const double phase = 2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(size);
    const double w = 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase) -
                     0.01168 * std::cos(3 * phase);
    data[n] = n < samples.size() ? w * samples[n] : 0.0;
    window_power += w * w;
  }
  // Iterative radix-2 FFT.
  for (size_t i = 1, j = 0; i < size; ++i) {
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t length = 2; length <= size; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / length);
    for (size_t start = 0; start < size; start += length) {
      std::complex<double> twiddle = 1;
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = data[start + k];
        const std::complex<double> odd = data[start + k + length / 2] * twiddle;
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
        twiddle *= step;
      }
    }
  }
  std::vector<double> power(size / 2 + 1);
  const double scale = 4 / (static_cast<double>(size) * window_power);
  for (size_t k = 0; k < power.size(); ++k) power[k] = std::norm(data[k]) * scale;
  return power;
}

inline double Decibels(double power) { return 10 * std::log10(std::max(power, 1e-30)); }

// Magnitude of the Hann-windowed transform of `samples` at one frequency (Goertzel).
inline double MagnitudeAt(std::span<const float> samples, double freq_hz, double rate_hz) {
  const double w = 2 * std::numbers::pi * freq_hz / rate_hz;
  const double coefficient = 2 * std::cos(w);
  const double count = static_cast<double>(samples.size());
  double s1 = 0;
  double s2 = 0;
  for (size_t n = 0; n < samples.size(); ++n) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / count);
    const double s0 = hann * samples[n] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

// The frequency of the strongest component between low_hz and high_hz: the largest bin of a
// spectrum, then the maximum of the transform around it, found to far below one bin.
inline double PeakFrequencyHz(std::span<const float> samples, double rate_hz, double low_hz,
                              double high_hz) {
  size_t size = 1;
  while (size * 2 <= samples.size()) size *= 2;
  const std::vector<double> power = PowerSpectrum(samples, size);
  const double bin_hz = rate_hz / static_cast<double>(size);
  size_t best = static_cast<size_t>(low_hz / bin_hz) + 1;
  for (size_t k = best; k < power.size() && k * bin_hz < high_hz; ++k) {
    if (power[k] > power[best]) best = k;
  }
  // Golden-section search over the whole signal, within a bin either side.
  double a = (static_cast<double>(best) - 1) * bin_hz;
  double b = (static_cast<double>(best) + 1) * bin_hz;
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double c = b - ratio * (b - a);
  double d = a + ratio * (b - a);
  double fc = MagnitudeAt(samples, c, rate_hz);
  double fd = MagnitudeAt(samples, d, rate_hz);
  while (b - a > 1e-7 * rate_hz / 48000) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = MagnitudeAt(samples, c, rate_hz);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = MagnitudeAt(samples, d, rate_hz);
    }
  }
  return (a + b) / 2;
}

// The positions (in samples, interpolated) at which the signal passes `level`, either way.
inline std::vector<double> Crossings(std::span<const float> samples, double level) {
  std::vector<double> found;
  for (size_t n = 1; n < samples.size(); ++n) {
    const double before = samples[n - 1] - level;
    const double after = samples[n] - level;
    if ((before < 0 && after >= 0) || (before >= 0 && after < 0)) {
      found.push_back(static_cast<double>(n - 1) + before / (before - after));
    }
  }
  return found;
}

// Where a sequence of tones changes from one to the next, given their half periods in
// samples (which must differ from neighbour to neighbour by more than `tolerance`): the first
// crossing of the first two half periods of each new tone, after `crossings`' first. The
// change lies within a half period of the tone before; fewer are found when a tone is missing.
inline std::vector<double> ToneChanges(const std::vector<double>& crossings,
                                       const std::vector<double>& half_periods,
                                       double tolerance = 0.5) {
  std::vector<double> changes;
  size_t tone = 0;
  for (size_t i = 2; i < crossings.size() && tone + 1 < half_periods.size(); ++i) {
    const double next = half_periods[tone + 1];
    if (std::abs(crossings[i] - crossings[i - 1] - next) < tolerance &&
        std::abs(crossings[i - 1] - crossings[i - 2] - next) < tolerance) {
      changes.push_back(crossings[i - 2]);
      ++tone;
      ++i;  // the next change is at least a half period on
    }
  }
  return changes;
}

// The largest absolute sample in [first, last).
inline double Peak(std::span<const float> samples, size_t first, size_t last) {
  double peak = 0;
  for (size_t n = first; n < std::min(last, samples.size()); ++n) {
    peak = std::max(peak, static_cast<double>(std::abs(samples[n])));
  }
  return peak;
}

}  // namespace audio_analysis
