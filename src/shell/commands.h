#pragma once

// The menu commands. Each runs to its end and returns to the main menu; none takes
// arguments or gives a result. Their shared state is the Workspace and a few scalars.
// clang-format off
void PianoCapture();        // A  timing/piano_capture.cpp
void EditNotes();           // B  noteedit/edit_notes.cpp
void EditTitleScreen();     // C  titleedit/edit_title_screen.cpp
void WriteComProgram();     // D  player/com_writer.cpp
void WritePascalSource();   // E  codegen/turbo_pascal.cpp
void WriteBasicSource();    // F  codegen/basic.cpp
void WritePowerCSource();   // G  codegen/power_c.cpp
void WriteA86Source();      // H  player/a86_writer.cpp
void WriteSheetMusic();     // I  printout/sheet_music.cpp
void WriteStaffPaper();     // J  printout/staff_paper.cpp
// clang-format on
