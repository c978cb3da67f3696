#pragma once

#include <string>
#include <string_view>

// The conventions every command shares for asking for file names and reporting file errors.

constexpr std::string_view kDefaultNoteFileName = "!!!!!!!!.NTZ";
constexpr std::string_view kDefaultTitleFileName = "!!!!!!!!.SCN";
constexpr size_t kFileNameLength = 79;

constexpr std::string_view kPrinterHintLine1 =
    "To send output to READY printer capable of CONTINUOUS printing and";
constexpr std::string_view kPrinterHintLine2 =
    "\"filled\" with PLENTY of paper, use the filename: prn";

// The name typed at the last file-name prompt (or the default put in its place);
// the failure reports show it.
extern std::string CurrentFileName;

// Moves the cursor to the column and row (both from 1) and writes the text there.
void WriteAt(int column, int row, std::string_view text);

// Reads one line as a file name, keeping at most 79 characters. An empty answer becomes
// the default when there is one. The result also becomes CurrentFileName.
std::string ReadFileName(std::string_view default_name = {});

enum class Failure { kRead, kWrite };

// The common end of a command that met a file error: the bell, "Error reading" or
// "Error writing", the current file name, "Press ENTER to continue.", then a line of input.
// The caller has closed its files first, ignoring the errors of those closes.
void ReportFailure(Failure failure);
