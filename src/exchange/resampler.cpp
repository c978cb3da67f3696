/*
 * Streams samples through one libsamplerate converter whose filter state carries over between
 * calls, so an object serves one stream, its chunks given in order.
 */
#include "exchange/resampler.h"

#include <samplerate.h>

struct Resampler::State {
  SRC_STATE* converter = nullptr;
};

// The ratio is output over input: 22050 to 44100 Hz gives 2.0, and the cast keeps fractions.
Resampler::Resampler(int from_hz, int to_hz)
    : state_(std::make_unique<State>()), ratio_(static_cast<double>(to_hz) / from_hz) {
  int error = 0;
  // On failure this is null, which Convert reports as false.
  state_->converter = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
}

Resampler::~Resampler() {
  if (state_->converter != nullptr) src_delete(state_->converter);
}

bool Resampler::Convert(std::span<const float> in, bool last, std::vector<float>& out) {
  if (state_->converter == nullptr) return false;
  float buffer[4096];
  SRC_DATA data{};
  data.data_in = in.data();
  data.input_frames = static_cast<long>(in.size());
  data.src_ratio = ratio_;
  data.end_of_input = last ? 1 : 0;
  // Round until the input is used up and, at the end, the converter has given all it holds.
  for (;;) {
    data.data_out = buffer;
    data.output_frames = static_cast<long>(std::size(buffer));
    if (src_process(state_->converter, &data) != 0) return false;
    out.insert(out.end(), buffer, buffer + data.output_frames_gen);
    data.data_in += data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    // Before the last chunk, output still held inside the converter waits for the next call.
    if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return true;
  }
}
