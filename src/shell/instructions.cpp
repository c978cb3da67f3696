/*
 * Shows the program's help as four fixed pages of text, waiting for ENTER after each. The pages
 * are arrays of ready-made screen lines, which ShowPage writes unchanged, without wrapping them or
 * counting rows, so the fit to the screen depends on how the arrays are laid out. ShowInstructions
 * sets the order of the pages and decides where the screen is cleared.
 */
#include "shell/instructions.h"

#include <span>
#include <string_view>

#include "platform/console.h"

namespace {

// With 25 lines this page fills a 25-row screen exactly; one more would push the first line off
// before it can be read. The figures belong together: 62000 x 0.03125 s is 1937.5 s, a little over
// 32 minutes. The octave signs : and ; are the characters after 9 in ASCII, so '0' + 10 and '0' +
// 11 give them.
constexpr std::string_view kPage1[] = {
    "Welcome to TUNEMILL, music composition for the musically inclined!  TUNEMILL",
    "allows you to enter music from the keyboard in real time, to edit it, and to",
    "turn it into output in various useful formats.  Here is some helpful",
    "information about each command of the Main Menu:",
    "",
    "\"Play\" keyboard - Do just that when prompted to do so.  Please note that NO",
    "sounds are made in this mode.  This allows you to \"play along\" while hearing",
    "your favorite music as it is performed or compose music \"from scratch\" with",
    "a minimum of distraction.  Press ESC to save your performance in a file and",
    "return to the Main Menu.",
    "",
    "Edit \"notes\" - The \"note\" editor views your performance files as containing",
    "\"notes\" that last 0.03125 seconds each and has a capacity of 62000+ such",
    "\"notes\" [a performance lasting over 32 minutes!].  The editor displays the",
    "\"notes\" on a staff displaying all 12 semitones used in Western music.  The",
    "\"notes\" themselves are represented by an octave digit ranging from 0-9 for",
    "octaves 0 through 9 [middle C is the first tone of octave 4]; : for octave 10;",
    "and ; for octave 11.  The editor allows you to manipulate your performance as",
    "individual \"notes\", groups of identical \"notes\", a selected block of \"notes\",",
    "or the entire file of \"notes\".  Below the music staff is a \"ruler\" to create",
    "whole, half, quarter, eighth, sixteenth, and thirty-second notes that last the",
    "proper amount of time.  Below the \"ruler\" is the status area where useful info",
    "is displayed.  The \"t=\" status display shows the following:",
    "[Press ENTER to continue]",
};

// Completes the last sentence of page 1, which ends with "shows the following:", so it has to come
// straight after that page. Its 15 lines leave the end of page 1 in view above them on a 25-row
// screen.
constexpr std::string_view kPage2[] = {
    "Total performance time from \"note\" 1 to the current \"note\" in note mode.",
    "Running time of each group of identical \"notes\" in group mode.",
    "Running time of a selected block of \"notes\" in block mode.",
    "Performance time yet to transpire from the current \"note\" to the end of the",
    "performance in file mode.",
    "",
    "Below the status area is a summary of all the commands available in the \"note\"",
    "editor.  When a W or R command is used, the current filename disappears long",
    "enough for you to type in the desired filename and press ENTER before it",
    "reappears.",
    "",
    "IMPORTANT:  SAVE your performance BEFORE using the W or R commands or",
    "            quitting the \"note\" editor!  Also, press only ENTER to abort a",
    "            W or R command.",
    "[Press ENTER to continue]",
};

constexpr std::string_view kPage3[] = {
    "Edit title screen - Create a 24 X 80 title screen for your performance as a",
    "self-playing .COM file.  Type in the text desired using ENTER, BACKSPACE and",
    "the \"hold alt-keypad ASCII code-release alt method\" as needed.  Use the arrow",
    "keys on the numeric keypad [numlock off] to move around the title screen and",
    "shift it about as a whole when the cursor is at any of the four edges of the",
    "title screen.  Press INS to enter \"boxdraw\" mode.  Use the arrow keys to have",
    "the cursor \"draw\" a box around the desired text.  Trace over the corners to",
    "\"smooth\" them out.  Press INS to enter \"textdraw\" [normal] mode. Press DEL and",
    "the speaker beeps a warning.  Pressing DEL again after the beep will clear the",
    "title screen.  Press any other key instead to leave the title screen intact",
    "and continue.  Use the End and Pg Dn keys to shift the line the cursor is on",
    "one space to the left or right.  For your convenience, the cursor location as",
    "[column,row] is displayed on line 25.",
    "",
    "IMPORTANT:  SAVE your title screen BEFORE quitting the \"screen\" editor!",
    "NOTE: Certain ASCII codes are used to activate commands or are ignored by the",
    "      \"screen\" editor.",
    "",
    "Create self-playing .COM file - Transforms the final version of your",
    "performance and its title screen into a program file that runs from the DOS",
    "command prompt [usually A> or C>].  The file will play the music through your",
    "PC's internal speaker correctly be it anything from the original IBM PC to the",
    "latest, fastest Pentium(tm) computer system.",
    "[Press ENTER to continue]",
};

// The empty first entry only produces a line end, which sets this page apart from page 3, still on
// the screen above it.
constexpr std::string_view kPage4[] = {
    "",
    "ATTENTION PROGRAMMERS!  In lieu of the .COM file,  TUNEMILL can transform your",
    "performance and its title screen into readable source code that is palatable",
    "with a variety of programming languages supported by TUNEMILL.  See the Main",
    "Menu for further details.",
    "",
    "ATTENTION MUSICIANS!  In lieu of the .COM file,  TUNEMILL can produce its own",
    "form of readable \"sheet\" music from your performance so you can transcribe it",
    "into real, standard sheet music [blank, \"standard sheet music\" can be provided",
    "by TUNEMILL for this purpose].",
    "[Press ENTER to continue]",
};

// Every line but the last ends with CR LF; the cursor stays behind the last one.
void ShowPage(std::span<const std::string_view> lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    Write(lines[i]);
    // A line end after the last of 25 lines would scroll the first one away.
    if (i + 1 < lines.size()) Write("\r\n");
  }
  // The prompt is not added here, so a new page must bring its own as the last line.
  WaitForEnter();
}

}  // namespace

// Pages 1 and 3 each begin on an empty screen, while 2 and 4 run on below the page before. Nothing
// is cleared after page 4; that is left to whatever comes next.
void ShowInstructions() {
  ClearScreen();
  ShowPage(kPage1);
  ShowPage(kPage2);  // below page 1: the screen scrolls
  ClearScreen();
  ShowPage(kPage3);
  ShowPage(kPage4);
}
