/*
 * Encodes mono float samples as WAV, FLAC or Ogg through a descriptor the caller owns, and reads
 * sound files back from a path. A writer is opened, fed with Write and completed by Finish;
 * libsndfile moves the bytes by calling back into the small functions here, with the File as their
 * user data. They leave the first system error in File::error_number, from which Open, Write and
 * Finish take the reason they report. Reading back uses the library's own file access instead.
 */
#include "render/sound_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

// libsndfile writes through our own calls to the descriptor, so that a failure is known by
// the system's reason: the library's own texts for it ("System error : ...", or for FLAC and
// Vorbis none that names it) are not what a user should read.
struct SoundFileWriter::File {
  SNDFILE* handle = nullptr;
  // Borrowed: neither Finish nor the destructor closes it.
  int fd = -1;
  int error_number = 0;  // of the first system call that failed

  // The library's text is asked for only without the system's: for some failures of the
  // Vorbis encoder it has none, and prints "Not a valid error number" on standard output.
  template <typename LibraryText>
  std::string Reason(LibraryText library_text) const {
    return error_number != 0 ? std::strerror(error_number) : library_text();
  }
  // Keeps the first error, since later ones may only follow from it, and gives false so that a
  // caller can fail in the same expression.
  bool Failed(int error) {
    if (error_number == 0) error_number = error;
    return false;
  }
};

namespace {

using File = SoundFileWriter::File;

File& FileOf(void* user_data) { return *static_cast<File*>(user_data); }

sf_count_t Length(void* user_data) {
  struct stat info {};
  // Failed gives false, which counts as 0 here, so the result is -1.
  if (::fstat(FileOf(user_data).fd, &info) != 0) return FileOf(user_data).Failed(errno) - 1;
  return info.st_size;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user_data) {
  off_t at = ::lseek(FileOf(user_data).fd, offset, whence);
  if (at < 0) FileOf(user_data).Failed(errno);
  return at;
}

sf_count_t Tell(void* user_data) { return Seek(0, SEEK_CUR, user_data); }

sf_count_t ReadBytes(void* data, sf_count_t count, void* user_data) {
  sf_count_t moved = 0;
  while (moved < count) {
    ssize_t done = ::read(FileOf(user_data).fd, static_cast<char*>(data) + moved,
                          static_cast<size_t>(count - moved));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) FileOf(user_data).Failed(errno);
    if (done <= 0) break;
    moved += done;
  }
  return moved;
}

// A write may take only part of the data: if 1000 of 4096 bytes go out, the next round offers the
// other 3096 from offset 1000. After an error the short count tells the library.
sf_count_t WriteBytes(const void* data, sf_count_t count, void* user_data) {
  sf_count_t moved = 0;
  while (moved < count) {
    ssize_t done = ::write(FileOf(user_data).fd, static_cast<const char*>(data) + moved,
                           static_cast<size_t>(count - moved));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      FileOf(user_data).Failed(errno);
      break;
    }
    moved += done;
  }
  return moved;
}

int LibraryFormat(SoundFormat format) {
  switch (format) {
    case SoundFormat::kWav:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFormat::kFlac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFormat::kOgg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  }
  return 0;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // std::tolower needs the value of an unsigned char; a negative char would be undefined
  // behaviour.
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
  // A dot before a slash belongs to a directory: "out.wav/tune" has no extension, while
  // "a.b/tune.OGG" gives Ogg. A trailing dot leaves an empty name, which matches no format.
  if (dot == std::string_view::npos || file_name.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  return SoundFormatNamed(file_name.substr(dot + 1));
}

SoundFileWriter::SoundFileWriter(std::unique_ptr<File> file) : file_(std::move(file)) {}

SoundFileWriter::~SoundFileWriter() {
  // Only an unfinished writer still has a handle. The result of this close is dropped, so a late
  // failure is learned only from Finish.
  if (file_->handle != nullptr) sf_close(file_->handle);
}

std::unique_ptr<SoundFileWriter> SoundFileWriter::Open(int fd, SoundFormat format, int rate_hz,
                                                       std::string& error) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = 1;
  info.format = LibraryFormat(format);
  auto file = std::make_unique<File>();
  file->fd = fd;
  static SF_VIRTUAL_IO calls = {Length, Seek, ReadBytes, WriteBytes, Tell};
  // The library keeps this File pointer for its callbacks; the object is on the heap, so its
  // address holds when the unique_ptr moves into the writer.
  file->handle = sf_open_virtual(&calls, SFM_WRITE, &info, file.get());
  if (file->handle == nullptr) {
    error = file->Reason([] { return sf_strerror(nullptr); });
    return nullptr;
  }
  // The synthesis stays within -1..1; clipping keeps a stray overshoot from wrapping round.
  sf_command(file->handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::unique_ptr<SoundFileWriter>(new SoundFileWriter(std::move(file)));
}

bool SoundFileWriter::Write(std::span<const float> samples, std::string& error) {
  sf_count_t count = static_cast<sf_count_t>(samples.size());
  // With one channel a frame is one sample. error_number is never reset, so after a system failure
  // each later Write fails too.
  if (sf_writef_float(file_->handle, samples.data(), count) == count && file_->error_number == 0) {
    return true;
  }
  error = file_->Reason([this] { return sf_strerror(file_->handle); });
  return false;
}

bool SoundFileWriter::Finish(std::string& error) {
  SNDFILE* handle = file_->handle;
  // Cleared before the close so that the destructor cannot close the handle again; the writer
  // takes no more samples after this.
  file_->handle = nullptr;
  sf_write_sync(handle);
  int result = sf_close(handle);
  if (result == 0 && file_->error_number == 0) return true;
  // The handle is gone by now, so the library's text comes from the result code.
  error = file_->Reason([result] { return sf_error_number(result); });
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
  // The read may give fewer frames than the header announced; the result keeps just those.
  contents.samples.resize(static_cast<size_t>(std::max<sf_count_t>(read, 0)));
  for (size_t i = 0; i < contents.samples.size(); ++i) {
    // Frames are interleaved: in stereo, sample 3 of the first channel is frames[6].
    contents.samples[i] = frames[i * info.channels];
  }
  return contents;
}
