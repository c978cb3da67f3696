/*
 * Writes single-channel sound to an open file descriptor through libsndfile and reads a sound file
 * back as its first channel. A writer comes from Open with a live handle, takes blocks through
 * Write and ends with Finish, which gives the handle up, so Write must not follow it. A writer
 * destroyed without Finish still closes its handle, but errors from that close are lost.
 */
#include "exchange/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

struct SoundFileWriter::File {
  SNDFILE* handle = nullptr;
};

namespace {

int LibraryFormat(SoundFormat format) {
  switch (format) {
    case SoundFormat::kWav:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFormat::kFlac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFormat::kOgg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  }
  // Reached only by a value outside the enumerators; 0 is no format libsndfile accepts, so opening
  // then fails.
  return 0;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::optional<SoundFormat> SoundFormatNamed(std::string_view name) {
  std::string lower = Lower(name);
  if (lower == "wav") return SoundFormat::kWav;
  if (lower == "flac") return SoundFormat::kFlac;
  if (lower == "ogg") return SoundFormat::kOgg;
  return std::nullopt;
}

std::optional<SoundFormat> SoundFormatOfFile(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  // A dot before the last '/' belongs to a folder: "a.b/tune" has no extension, while
  // "a.b/tune.OGG" gives "OGG".
  if (dot == std::string_view::npos || file_name.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  return SoundFormatNamed(file_name.substr(dot + 1));
}

SoundFileWriter::SoundFileWriter(std::unique_ptr<File> file) : file_(std::move(file)) {}

SoundFileWriter::~SoundFileWriter() {
  if (file_->handle != nullptr) sf_close(file_->handle);
}

std::unique_ptr<SoundFileWriter> SoundFileWriter::Open(int fd, SoundFormat format, int rate_hz,
                                                       std::string& error) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = 1;
  info.format = LibraryFormat(format);
  // SF_FALSE leaves the descriptor open when the handle is closed, so closing it stays with the
  // caller.
  SNDFILE* handle = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (handle == nullptr) {
    // There is no handle to ask after a failed open; null asks for the library's own last error.
    error = sf_strerror(nullptr);
    return nullptr;
  }
  // The synthesis stays within -1..1; clipping keeps a stray overshoot from wrapping round.
  sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  auto file = std::make_unique<File>();
  file->handle = handle;
  return std::unique_ptr<SoundFileWriter>(new SoundFileWriter(std::move(file)));
}

bool SoundFileWriter::Write(std::span<const float> samples, std::string& error) {
  sf_count_t count = static_cast<sf_count_t>(samples.size());
  // Counts are in frames, which equal samples with one channel; a short write counts as failure.
  if (sf_writef_float(file_->handle, samples.data(), count) == count) return true;
  error = sf_strerror(file_->handle);
  return false;
}

bool SoundFileWriter::Finish(std::string& error) {
  SNDFILE* handle = file_->handle;
  // Cleared before the close, so that the destructor does not close the handle again, even if
  // closing fails.
  file_->handle = nullptr;
  sf_write_sync(handle);
  int result = sf_close(handle);
  if (result == 0) return true;
  // The handle is gone by now, so the text comes from the error number.
  error = sf_error_number(result);
  return false;
}

std::optional<SoundFileContents> ReadSoundFile(const std::string& path) {
  SF_INFO info{};
  SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &info);
  if (handle == nullptr) return std::nullopt;
  SoundFileContents contents;
  contents.rate_hz = info.samplerate;
  contents.channels = info.channels;
  switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      contents.format = "wav";
      break;
    case SF_FORMAT_FLAC:
      contents.format = "flac";
      break;
    case SF_FORMAT_OGG:
      contents.format = "ogg";
      break;
    default:
      contents.format = "other";
  }
  std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
  sf_count_t read = sf_readf_float(handle, frames.data(), info.frames);
  sf_close(handle);
  // Fewer frames than the header promises shorten the result, and a negative count gives none.
  contents.samples.resize(static_cast<size_t>(std::max<sf_count_t>(read, 0)));
  for (size_t i = 0; i < contents.samples.size(); ++i) {
    // Frames are interleaved: in stereo, samples 0, 1 and 2 come from places 0, 2 and 4.
    contents.samples[i] = frames[i * info.channels];
  }
  return contents;
}
