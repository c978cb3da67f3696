/*
 * Opens a zip archive held in memory with libzip, to recognise a compressed MusicXML file and to
 * unpack the score in it. Both public functions open the archive anew and read entries through one
 * helper, which checks an entry's declared size before making room for it. Unpacking takes two
 * steps: pugixml parses the container file for the score's path, then the entry at that path is
 * read. Failures come back as text.
 */
#include "exchange/mxl_container.h"

#include <zip.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kMusicXmlMediaType = "application/vnd.recordare.musicxml";
constexpr const char* kContainerPath = "META-INF/container.xml";

// The archive is only read, so it is discarded: there are no changes to write back.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

// The archive read from memory, or nullptr with `error` saying why.
Archive OpenArchive(std::string_view bytes, std::string& error) {
  zip_error_t zip_error;
  zip_error_init(&zip_error);
  // The 0 leaves the buffer with the caller: libzip reads from `bytes` in place, so they must
  // outlive the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zip_error);
  if (source == nullptr) {
    error = zip_error_strerror(&zip_error);
    zip_error_fini(&zip_error);
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zip_error);
  if (archive == nullptr) {
    // An opened archive owns its source; after a failed open it is still ours to free.
    zip_source_free(source);
    error = zip_error_strerror(&zip_error);
  }
  zip_error_fini(&zip_error);
  return Archive(archive);
}

// One entry, unpacked whole; false with `error` saying why.
bool ReadEntry(zip_t* archive, const char* path, size_t max_bytes, std::string& text,
               std::string& error) {
  const zip_int64_t index = zip_name_locate(archive, path, 0);
  zip_stat_t stat;
  if (index < 0 || zip_stat_index(archive, index, 0, &stat) != 0) {
    error = std::string("it holds no ") + path;
    return false;
  }
  // An entry of unknown size is refused too, since the resize below relies on the size.
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > max_bytes) {
    error = std::string(path) + " is too large to unpack";
    return false;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (file == nullptr) {
    error = std::string(path) + " cannot be unpacked: " + zip_strerror(archive);
    return false;
  }
  text.resize(stat.size);
  zip_int64_t read = zip_fread(file.get(), text.data(), text.size());
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    error = std::string(path) + " cannot be unpacked: " + zip_file_strerror(file.get());
    return false;
  }
  return true;
}

}  // namespace

bool LooksLikeMxl(std::string_view bytes) {
  // Cheap test first, so that other formats are turned away without opening an archive.
  if (!bytes.starts_with(kZipSignature)) return false;
  std::string error;
  Archive archive = OpenArchive(bytes, error);
  if (archive == nullptr) return false;
  std::string mimetype;
  // A readable "mimetype" decides alone, whatever else the archive holds. One that is missing or
  // over 200 bytes leaves the decision to the container's presence.
  if (ReadEntry(archive.get(), "mimetype", 200, mimetype, error)) {
    return mimetype.starts_with(kMusicXmlMediaType);
  }
  return zip_name_locate(archive.get(), kContainerPath, 0) >= 0;
}

MxlScore UnpackMxl(std::string_view bytes, size_t max_bytes) {
  MxlScore score;
  std::string why;
  Archive archive = OpenArchive(bytes, why);
  if (archive == nullptr) {
    score.error = "not a compressed MusicXML file: " + why;
    return score;
  }
  std::string container;
  if (!ReadEntry(archive.get(), kContainerPath, max_bytes, container, why)) {
    score.error = "not a compressed MusicXML file: " + why;
    return score;
  }
  // The container names the score: its first root file that is MusicXML (a root file of
  // no media type is MusicXML by the standard's default).
  pugi::xml_document document;
  if (!document.load_buffer(container.data(), container.size())) {
    score.error = std::string(kContainerPath) + " is not well-formed XML";
    return score;
  }
  for (pugi::xml_node rootfile : document.child("container").child("rootfiles").children()) {
    const std::string_view type = rootfile.attribute("media-type").as_string();
    // Matching by prefix also accepts a longer type, such as the same one with "+xml" after it.
    if (std::string_view(rootfile.name()) == "rootfile" &&
        (type.empty() || type.starts_with(kMusicXmlMediaType))) {
      score.name = rootfile.attribute("full-path").as_string();
      break;
    }
  }
  // Also reached when the elements are missing: pugixml then gives null nodes and the loop runs no
  // turn.
  if (score.name.empty()) {
    score.error = std::string(kContainerPath) + " names no MusicXML score";
    return score;
  }
  if (!ReadEntry(archive.get(), score.name.c_str(), max_bytes, score.text, why)) {
    score.error = why;
    // A read that failed midway has already resized the text.
    score.text.clear();
  }
  return score;
}
