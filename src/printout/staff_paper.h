#pragma once

class DosFile;

// The count of staff pages the command accepts.
constexpr int kMinStaffPages = 1;
constexpr int kMaxStaffPages = 32767;

// `copies` pages of blank staff paper to a file open for writing; the caller closes it.
// False at the first failed write.
bool WriteStaffPagesTo(DosFile& paper, int copies);
