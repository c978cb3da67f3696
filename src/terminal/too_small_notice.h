#pragma once

#include <string>
#include <vector>

// The lines shown in place of the screen while the window is smaller than 80 x 25: how large
// it is and must be, wrapped to the window by words (a size such as "80 x 25" is never split),
// in shorter words where the long ones would not fit. Down to 20 x 5 all of it shows.
std::vector<std::string> TooSmallNotice(int window_columns, int window_rows);
