#pragma once

// exchange/: tunes to and from other music programs, pure: bytes in, notes out, and back.
// It may include shell/, platform/'s pure tables and each format's own library.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/one_voice.h"
#include "exchange/tune_beat.h"

// One face for every tune format: a reader turns a file's bytes into a note file, a writer
// turns a note file into a file's bytes. Each format is one file of exchange/ and one line
// in the table of tune_formats.cpp; the command line only picks the line, passes the options
// on and reports what comes back.

// Where a file goes wrong: line and column (in characters) from 1, and why, as one short
// phrase for an error line. Line 0 is a fault of the whole file (a MIDI file's reasons name
// their offset in the text of the reason).
struct TuneFault {
  int line = 0;
  int column = 0;
  std::string reason = {};
};

// What the import command line passes to a reader. A reader reads the fields its table line
// names in `options` and no others.
struct TuneReadOptions {
  std::string tune = {};              // --tune: a number from 1 or a name; empty for the first
  std::vector<int> tracks = {};       // --track: numbered from 1; empty means every track
  std::vector<int> channels = {};     // --channel: 1..16; empty means every channel but 10
  int transpose_semitones = 0;        // --transpose
  bool cut = false;                   // --cut: keep the first 62515 slots of a longer tune
  std::string part = {};              // --part: a number from 1 or a name; empty for the first
  std::string voice = {};             // --voice: a number from 1, or "all"; empty for the first
  ChordRule chords = ChordRule::Top;  // --chords
  int arpeggio_slots = 1;             // --arpeggio-slots
  bool legato = false;                // --legato: join repeated notes
};

struct TuneRead {
  bool ok = false;
  TuneFault fault;                        // why not, when !ok
  std::vector<uint8_t> notes = {};        // the note file, one code a slot
  std::vector<std::string> notices = {};  // lines for standard error, worded by the format
};

// An option a reader or writer takes beyond the ones every command has, as the command line
// spells it ("--tune"), with what it is for when a format that does not take it is given it
// ("chooses among the tunes of an RTTTL file"; empty: the message names the formats that
// take it).
struct TuneOption {
  std::string_view name;
  std::string_view purpose = "";
  // How the message names the reader of the file it refuses: by its words ("FILE is read as
  // PLAY strings"), or by its --from name ("FILE is play", "FILE is read as rtttl" when the
  // content chose it).
  bool names_reader_by_words = false;
  // Why a value of the option is refused, worded by its format; "" for a value it takes.
  // nullptr: the command line's own checks suffice.
  std::string (*problem_with)(const std::string& value) = nullptr;
  std::string_view help = "";  // its line in --help
};

struct TuneReader {
  std::string_view name;   // for --from: "midi"
  std::string_view words;  // in messages: "MIDI", "RTTTL", "PLAY strings"
  // Whether the bytes are of this format by their content; nullptr: only by --from.
  bool (*sniff)(std::string_view bytes);
  TuneRead (*read)(std::string_view bytes, const TuneReadOptions& options);
  std::span<const std::string_view> options;  // the options of its own that it takes
  size_t max_bytes;                           // a longer file is refused before reading
  std::string_view too_long = "";             // why, worded by the format
  std::string_view about = "";  // a paragraph for `import --help`, ending in a line end
  // The endings of a file's name that tell the format where the content does not (".mid").
  std::span<const std::string_view> name_endings = {};
};

// The max_bytes of a reader that takes a file of any length. The command line reads such a
// file to its end only when the reader's sniffer knows the content, so that a device without
// end (/dev/zero) given as --from midi is refused after its first bytes.
constexpr size_t kAnyLength = SIZE_MAX;

// What the export command line passes to a writer.
struct TuneWriteOptions {
  std::string source_name = {};  // the note file as named on the command line
  std::string tune_name = {};    // --name; empty when not given
  int pin = 8;                   // --pin
  bool basic = false;            // --basic
  std::string title_cells = {};  // --title's 1920 cells, or empty
  BeatRequest beat = {};         // --tempo, --meter, --exact, --quantize
};

struct TuneWritten {
  std::string bytes = {};
  std::vector<std::string> notices = {};  // lines for standard error, worded by the format
};

using TuneWriteFunction = TuneWritten (*)(std::span<const uint8_t> notes,
                                          const TuneWriteOptions& options);

struct TuneWriter {
  std::string_view name;     // for `export NAME`
  std::string_view summary;  // one line for --help
  TuneWriteFunction write;
  std::span<const std::string_view> options;  // the options of its own that it takes
  bool executable = false;                    // a script: written with execute permission
  bool takes_title = false;                   // --title is read for it, when given
  std::string_view about = "";  // a paragraph for `export --help`, ending in a line end
  // Why a --name is refused for this format; "" when it is taken. nullptr: any name.
  std::string (*name_problem)(const std::string& name) = nullptr;
};

// The line of `option` in --help; "" for an option that no format takes.
std::string_view TuneOptionHelp(std::string_view option);

std::span<const TuneReader> TuneReaders();
std::span<const TuneWriter> TuneWriters();
// Every option some reader or writer takes, with its purpose.
std::span<const TuneOption> TuneOptions();

const TuneReader* FindTuneReader(std::string_view name);
const TuneWriter* FindTuneWriter(std::string_view name);

// The reason of a reader that --cut would have let through: the tune's notes run to slot
// `slot_count`, past the end of a note file.
std::string TooLongForANoteFile(int64_t slot_count);

// The title a writer gives the tune in the other program: the note file's name without its
// folder.
std::string TuneTitleOf(std::string_view source_name);
