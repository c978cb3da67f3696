/*
 * Runs the info command on a small note file and a title screen and compares its output in full.
 * Two failing runs follow, one with a title a byte too short and one with a note file that was not
 * written; both must end with status 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/run_tunemill.h"
#include "support/fake_pc.h"

TEST(InfoCommand, TellsTheNotesAndTheTitlesFirstRows) {
  TempDir folder;
  // 16 Hz twice, A4 three times, the rest 143 and a 200 that becomes it, A5, G#;, 19 Hz.
  WriteWholeFile("m.ntz", std::string("\x00\x00\x39\x39\x39\x8f\xc8\x45\x8c\x03", 10));
  // 1921 bytes, of which the first 1920 count; a 13 shows as a space.
  std::string title(1921, ' ');
  // Rows are 80 bytes, so offset 240 opens row 4 (240 / 80 + 1), 800 row 11 and 1600 row 21. The
  // report passes over the blank rows and row 21.
  title.replace(0, 5, "Hello");
  // The literal is split before the A, a hex digit that would otherwise be read as part of \xbb.
  title.replace(240, 6,
                "\xc9\xcd\xcd\xbb"
                "A\x0d");
  title.replace(800, 3, "end");
  title.replace(1600, 4, "more");
  WriteWholeFile("t.scn", title);

  TunemillRun run = RunTunemill({"info", "m.ntz", "--title", "t.scn"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Ten slots last 10 x 31 = 310 ms, or 10 / 32 s = 312.5 ms. The 200 counts as 143, so the two
  // share one of the six groups.
  EXPECT_EQ(run.out,
            "m.ntz\n"
            "  slots:          10\n"
            "  duration:       0:00.310 at 31 ms a slot (playback), 0:00.313 at 1/32 s "
            "(recording)\n"
            "  groups:         6\n"
            "  lowest note:    D#0 (code 3, 19 Hz)\n"
            "  highest note:   A5 (code 69, 880 Hz)\n"
            "  above hearing:  G#; (code 140, 53247 Hz) in 1 slot, B; (code 143, 63217 Hz) in 2 "
            "slots\n"
            "  18 Hz or less:  C0 (code 0, 16 Hz) in 2 slots (the tone before goes on)\n"
            // Ten uneven slots show no beat but the slots themselves.
            "  tempo:          240 quarter notes a minute\n"
            "  meter:          4/4\n"
            "  fit:            exact: every group starts within 0.00 slots of a grid of 1.00\n"
            "t.scn\n"
            "  row  1: Hello\n"
            "  row  4: \u2554\u2550\u2550\u2557A\n"
            "  row 11: end\n");

  WriteWholeFile("short.scn", std::string(1919, ' '));
  TunemillRun short_title = RunTunemill({"info", "m.ntz", "--title", "short.scn"});
  EXPECT_EQ(short_title.status, 1);
  // Nothing is printed for m.ntz either, though it can be read.
  EXPECT_EQ(short_title.out, "");
  EXPECT_EQ(short_title.err,
            "tunemill: short.scn: not a title screen: it has fewer than 1920 bytes\n");
  TunemillRun no_notes = RunTunemill({"info", "gone.ntz"});
  EXPECT_EQ(no_notes.status, 1);
  EXPECT_EQ(no_notes.err, "tunemill: gone.ntz: No such file or directory\n");
}
