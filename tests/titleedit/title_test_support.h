#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/workspace.h"
#include "support/fake_pc.h"

// Keys and pictures for the title screen editor's tests.

inline std::string Ext(uint8_t scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

inline const std::string kHome = Ext(71), kUp = Ext(72), kPgUp = Ext(73), kLeft = Ext(75),
                         kRight = Ext(77), kEnd = Ext(79), kDown = Ext(80), kPgDn = Ext(81),
                         kIns = Ext(82), kDel = Ext(83), kF1 = Ext(59);

inline std::string Times(int count, std::string_view keys) {
  std::string all;
  for (int i = 0; i < count; ++i) all += keys;
  return all;
}

// The 1920 picture bytes as they stand in the Workspace.
inline std::string Picture() {
  return std::string(reinterpret_cast<const char*>(&Workspace[1]), 1920);
}

// Row r (1..24) of a picture held as 1920 bytes.
inline std::string PictureRow(const std::string& picture, int row) {
  return picture.substr((row - 1) * 80, 80);
}

// What screen rows 1..24 show, as 1920 bytes.
inline std::string ScreenPicture(FakePc& pc) {
  std::string cells;
  for (int row = 1; row <= 24; ++row) cells += pc.screen().RowBytes(row);
  return cells;
}
