#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Sound files, written by libsndfile: mono, 16-bit PCM for WAV and FLAC, Vorbis for Ogg.
enum class SoundFormat { kWav, kFlac, kOgg };

// "wav", "flac", "ogg", in any case; a file's extension names the same.
std::optional<SoundFormat> SoundFormatNamed(std::string_view name);
std::optional<SoundFormat> SoundFormatOfFile(std::string_view file_name);

class SoundFileWriter {
 public:
  // Writes into the open descriptor, which stays open. Nothing, with the reason in `error`,
  // when the format cannot go there (a pipe takes neither WAV's nor FLAC's header update).
  static std::unique_ptr<SoundFileWriter> Open(int fd, SoundFormat format, int rate_hz,
                                               std::string& error);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // Samples from -1 to 1. False, with the reason in `error`, at a failure.
  bool Write(std::span<const float> samples, std::string& error);
  // Completes the file (its header, the encoder's last pages).
  bool Finish(std::string& error);

  // The library's handle and the descriptor it writes through (sound_file.cpp).
  struct File;

 private:
  explicit SoundFileWriter(std::unique_ptr<File> file);
  std::unique_ptr<File> file_;
};

// A whole sound file read back: its rate and its samples, the first channel only.
struct SoundFileContents {
  int rate_hz = 0;
  int channels = 0;
  std::string format;  // "wav", "flac" or "ogg"
  std::vector<float> samples;
};
std::optional<SoundFileContents> ReadSoundFile(const std::string& path);
