#pragma once

#include <memory>
#include <span>
#include <vector>

// A change of sample rate for mono float samples, by libsamplerate's medium sinc converter:
// 90 % of the band, 97 dB down; the best one took three times as long (33 s for the longest
// tune) for no difference the speaker's sound could show.
class Resampler {
 public:
  Resampler(int from_hz, int to_hz);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Converts the next input samples and appends what comes out to `out`; `last` flushes the
  // converter's delay at the end. False if the converter fails.
  bool Convert(std::span<const float> in, bool last, std::vector<float>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
  double ratio_;
};
