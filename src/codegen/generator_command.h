#pragma once

// codegen/: the Turbo Pascal, BASIC and Power C generators. It may include platform/
// and shell/.

#include <string_view>

#include "codegen/source_buffer.h"

// The frame the three source generators share: LoadForOutput, the output file prompt with the
// printer hint, then the program text. Failing to create the file, any failed write and a
// failed close are write failures; the file keeps what was written before.
// `output_prompt` is the first prompt line; `write_program` formats the whole text.
void RunSourceGenerator(std::string_view output_prompt, void (*write_program)(SourceBuffer&));

// The program text alone, to a file open for writing; the caller closes it. False if any
// write failed.
bool WriteSourceTo(DosFile& file, void (*write_program)(SourceBuffer&));
