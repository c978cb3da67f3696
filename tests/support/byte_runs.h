#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A file's bytes as runs of equal bytes: (byte, length) pairs in order.
inline std::vector<std::pair<int, int>> ByteRuns(const std::string& bytes) {
  std::vector<std::pair<int, int>> runs;
  for (unsigned char byte : bytes) {
    if (runs.empty() || runs.back().first != byte) runs.push_back({byte, 0});
    ++runs.back().second;
  }
  return runs;
}

// A note file's slots as runs of equal codes: (code, slots) pairs in order.
inline std::vector<std::pair<int, int>> RunsOf(const std::vector<uint8_t>& slots) {
  return ByteRuns(std::string(slots.begin(), slots.end()));
}
