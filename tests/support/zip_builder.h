#pragma once

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// A zip archive of the entries (path, content), as bytes, written by libzip: the compressed
// MusicXML container and its faults, made in the test.
inline std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  char name[] = "/tmp/tunemill-zip-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  close(fd);
  int error = 0;
  zip_t* archive = zip_open(name, ZIP_TRUNCATE, &error);
  if (archive == nullptr) return "";
  for (const auto& [path, content] : entries) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, path.c_str(), source, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  std::string bytes;
  if (FILE* file = std::fopen(name, "rb")) {
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
    std::fclose(file);
  }
  std::remove(name);
  return bytes;
}
