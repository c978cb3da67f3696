/*
 * Three constant tables, of readers, writers and options, let callers reach a format's functions
 * as data instead of through a branch per format. A caller gets a row by name from a Find
 * function, or walks a table through its span, and then calls the function pointers in that row.
 * The strings and option lists above a table are only viewed by its rows, so they need static
 * storage and must be declared first. Rows and options are tied by spelling alone: a name in a
 * row's list has to match a name in kOptions, which holds its help text. Nothing here changes at
 * run time, so the lookups need no set-up call.
 */
#include <array>
#include <filesystem>

#include "exchange/abc_reader.h"
#include "exchange/abc_writer.h"
#include "exchange/arduino_sketch.h"
#include "exchange/beep_script.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml.h"
#include "exchange/musicxml_reader.h"
#include "exchange/play_reader.h"
#include "exchange/play_strings.h"
#include "exchange/rtttl_reader.h"
#include "exchange/rtttl_writer.h"
#include "exchange/text_tune.h"
#include "exchange/tune_format.h"
#include "shell/workspace.h"

// The tables of the tune formats. A new format is its file in exchange/ and its line here.

namespace {

// A named array, because TuneReader keeps only a span: the names must live as long as the table
// that points at them.
constexpr std::string_view kMidiOptions[] = {
    "--track", "--channel", "--transpose", "--chords", "--arpeggio-slots", "--legato", "--cut"};
// Differs from the MIDI list only in how notes are selected: by part and voice instead of track
// and channel.
constexpr std::string_view kMusicXmlOptions[] = {
    "--part", "--voice", "--transpose", "--chords", "--arpeggio-slots", "--legato", "--cut"};
// Endings are written with their dot. They matter where a file's content does not settle the
// format.
constexpr std::string_view kMidiEndings[] = {".mid", ".midi", ".kar"};
// .mxl is the zipped form of a score; .xml is shared with many other kinds of file, so the ending
// alone says little about the content.
constexpr std::string_view kMusicXmlEndings[] = {".musicxml", ".mxl", ".xml"};
// A score in MusicXML takes some megabytes as text, and a zip of one unpacks to as much.
constexpr size_t kMaxScoreBytes = size_t{64} << 20;
// Repeats in words the limit that kMaxScoreBytes sets in bytes (64 << 20 = 67108864), so the two
// have to change together.
constexpr std::string_view kScoreTooLong = "more than 64 MiB, too long for a score";
// --tune picks a tune of the file and --voice a voice within it. --transpose is not among the
// options taken here.
constexpr std::string_view kAbcOptions[] = {"--tune",           "--voice",  "--chords",
                                            "--arpeggio-slots", "--legato", "--cut"};
// No --voice or --chords: an RTTTL tune is a single line of notes, so there is nothing to choose
// between at one moment.
constexpr std::string_view kRtttlOptions[] = {"--tune", "--legato", "--cut"};
constexpr std::string_view kAbcEndings[] = {".abc"};
constexpr std::string_view kRtttlEndings[] = {".rtttl", ".rtx"};
// The PLAY row has no sniffer, so content never selects it; this ending and --from play are its
// ways in.
constexpr std::string_view kPlayEndings[] = {".bas"};

// The order of the readers is the order of --from's choices and of the sniffers' turns.
constexpr std::string_view kMidiAbout =
    "At each 1/32 s slot the note file holds the note sounding at the slot's middle that "
    "--chords chooses, on the chosen tracks and channels or of the chosen part and voice, or "
    "the rest code 143. A note followed at once by the same pitch ends a slot early, unless "
    "--legato. Notes out of the note codes' range are moved by whole octaves into it.\n";
// Holds only what is particular to scores. The rules on slots, --chords and the chosen part and
// voice stand in kMidiAbout, which speaks for MusicXML too.
constexpr std::string_view kMusicXmlAbout =
    "MusicXML is played as written out: ties joined, repeats, endings, D.C., D.S., Fine and "
    "To Coda taken, tempo from the score (120 a quarter until the first mark), transposing "
    "instruments at their sounding pitch; grace and cue notes are left out.\n";
// The second half, from "MIDI, MusicXML, RTTTL and ABC", speaks for four readers, so a change to
// how any of them treats repeated notes has to be reflected here as well.
constexpr std::string_view kAbcAbout =
    "ABC is read as ABC 2.1 writes one voice: a chord gives the note --chords chooses, repeats "
    "and endings are played out, grace notes, decorations, chord symbols and lyrics are left "
    "out.\n"
    "MIDI, MusicXML, RTTTL and ABC: a note followed at once by the same pitch ends a slot "
    "early, a rest of one slot, so that the speaker strikes it again; --legato joins them "
    "instead.\n";
// At b=63 a quarter lasts 60 / 63 s, about 30.5 slots of 1/32 s, so the default tempo does not
// fall on whole slots.
constexpr std::string_view kRtttlAbout =
    "RTTTL is read as it circulates: the dot before or after the octave, any case, blanks "
    "and line breaks, d=4, o=6 and b=63 where the defaults leave them out; a4 is A 440 "
    "(code 57), p a rest.\n";
// At the starting T120 L4 a note takes 0.5 s, 16 slots: MN sounds 14 of them and leaves 2 silent,
// MS sounds 12 and leaves 4.
constexpr std::string_view kPlayAbout =
    "PLAY strings start at T120 O4 L4 MN as in BASIC, O3 starting with middle C; MN keeps "
    "the last 1/8 of each note silent and MS the last 1/4, pauses are the rest code 143.\n";

// The order of the readers is the order of --from's choices and of the sniffers' turns.
constexpr std::array kReaders = {
    // clang-format off
    TuneReader{"midi",     "MIDI",         LooksLikeMidi,     ReadMidiTune,  kMidiOptions,     kAnyLength,     "",            kMidiAbout,     kMidiEndings},
    TuneReader{"musicxml", "MusicXML",     LooksLikeMusicXml, ReadMusicXml,  kMusicXmlOptions, kMaxScoreBytes, kScoreTooLong, kMusicXmlAbout, kMusicXmlEndings},
    TuneReader{"abc", "ABC", SniffAsText<LooksLikeAbc>, ReadAsText<ReadAbc>, kAbcOptions, kMaxTextBytes, kTextTooLong, kAbcAbout, kAbcEndings},
    TuneReader{"rtttl", "RTTTL",        SniffAsText<LooksLikeRtttl>, ReadAsText<ReadRtttlTune>, kRtttlOptions, kMaxTextBytes, kTextTooLong, kRtttlAbout, kRtttlEndings},
    TuneReader{"play",  "PLAY strings", nullptr,                     ReadAsText<ReadPlayTune>,  {},            kMaxTextBytes, kTextTooLong, kPlayAbout, kPlayEndings},
    // clang-format on
};

constexpr std::string_view kMidiWriterOptions[] = {"--tempo", "--meter", "--exact", "--quantize"};
// No --quantize, since this writer moves notes to the nearest grid without being asked; the same
// holds for the ABC list below.
constexpr std::string_view kMusicXmlWriterOptions[] = {"--tempo", "--meter", "--exact"};
constexpr std::string_view kAbcWriterOptions[] = {"--name", "--tempo", "--meter", "--exact"};
// A --name is also checked by the row's name_problem, RtttlNameProblem here and AbcTitleProblem
// for ABC.
constexpr std::string_view kRtttlWriterOptions[] = {"--name", "--tempo", "--meter", "--exact",
                                                    "--quantize"};
// --title is not listed here: the row's takes_title flag tells that this writer uses it.
constexpr std::string_view kArduinoOptions[] = {"--pin"};
constexpr std::string_view kPlayWriterOptions[] = {"--basic", "--tempo", "--meter", "--exact",
                                                   "--quantize"};

// Covers five writers but is attached to the midi row alone; adding it to the others would repeat
// the paragraph.
constexpr std::string_view kBeatAbout =
    "musicxml, abc, midi, rtttl, play: written at the tune's beat, its tempo, meter and note "
    "values as found from where the groups start. Where that beat does not give back the same "
    "note file, musicxml and abc move notes to its nearest grid and say how far; midi, rtttl "
    "and play are written slot-exact unless --quantize.\n";

// At T120 a quarter is 16 slots, so L64, a sixteenth of it, is 1 slot and L1 is 64. A group of 5
// slots is then an L16 and an L64.
constexpr std::string_view kPlayWriterAbout =
    "play: every string starts with its tempo (slot-exact: T120, so that an L64 note is one "
    "slot, 1/32 s, and every group is an exact sum of L64 to L1 notes and their dotted forms); "
    "ML, so that it sounds its whole length; and its octave, O3 starting with middle C. Notes "
    "outside O0 to O6 become pauses.\n";

// The order of the writers is the order of `export --help`.
constexpr std::array kWriters = {
    // clang-format off
    TuneWriter{"midi",     "Standard MIDI File for sequencers and synthesizers", WriteMidiTune,     kMidiWriterOptions, false, false, kBeatAbout},
    TuneWriter{"musicxml", "MusicXML 3.1 score for notation programs",           WriteMusicXmlTune, kMusicXmlWriterOptions},
    TuneWriter{"abc",      "ABC tune for folk musicians, abcm2ps and abc2midi",  WriteAbcTune,      kAbcWriterOptions, false, false, "", AbcTitleProblem},
    TuneWriter{"beep",     "shell script that plays it with beep(1)",            WriteBeepTune,     {}, true},
    TuneWriter{"rtttl",    "RTTTL ringtone line for buzzers, at the tune's beat", WriteRtttlTune,    kRtttlWriterOptions, false, false, "", RtttlNameProblem},
    TuneWriter{"arduino",  "Arduino sketch that plays it with tone()",           WriteArduinoTune,  kArduinoOptions, false, true},
    TuneWriter{"play",     "BASIC PLAY strings, or with --basic a program",      WritePlayTune,     kPlayWriterOptions, false, false, kPlayWriterAbout},
    // clang-format on
};

// The help of --pin names the pins that the command line's check allows.
static_assert(kHighestSpeakerPin == 69 && kDefaultSpeakerPin == 8);

// The order of the options is the order in which a refused one is reported.
constexpr std::array kOptions = {
    // clang-format off
    TuneOption{"--track", "", false, nullptr,
               "Take the notes of this track only, counted from 1 (may be repeated)"},
    TuneOption{"--channel", "", false, nullptr,
               "Take the notes of this channel only, 1 to 16 (may be repeated); by default every "
               "channel but 10, the drums"},
    TuneOption{"--transpose", "", false, nullptr,
               "Move every note by this many semitones, -127 to 127"},
    TuneOption{"--tune", "chooses among the tunes of an RTTTL or ABC file", false, nullptr,
               "RTTTL and ABC: the tune of a file of several to take, by its number (from 1 in "
               "RTTTL, X: in ABC) or its name (T: in ABC); by default the first"},
    TuneOption{"--part", "", false, nullptr,
               "MusicXML: the part to take, by its number from 1 or its name; by default the "
               "first part with pitched notes (percussion is never read)"},
    TuneOption{"--voice", "", false, nullptr,
               "MusicXML: the voice of the part to take, by its number, or all of them; ABC: "
               "the voice (V:), numbered from 1 in the order the voices first hold notes; by "
               "default the first"},
    TuneOption{"--chords", "", false, nullptr,
               "What sounds where several notes do: top (the highest, the default), bottom (the "
               "lowest), newest (the note that began last) or arpeggio (the notes in turn, lowest "
               "first)"},
    TuneOption{"--arpeggio-slots", "", false, nullptr,
               "With --chords arpeggio: how many 1/32 s slots each note sounds in turn, 1 to 64; "
               "by default 1"},
    TuneOption{"--legato", "", false, nullptr,
               "Join a note to the same pitch that follows at once, instead of ending it a slot "
               "early so that it is heard again"},
    TuneOption{"--cut", "", true, nullptr,
               "Keep the first 62515 slots of a longer tune instead of failing"},
    TuneOption{"--name", "", false, nullptr,
               "rtttl: the tune's name, at most 10 letters, digits and spaces; abc: its title (by "
               "default made from the note file's name)"},
    TuneOption{"--tempo", "", false, nullptr,
               "musicxml, abc, midi, rtttl, play: the tempo in quarter notes a minute, 20 to 480, "
               "instead of the one found"},
    TuneOption{"--meter", "", false, nullptr,
               "musicxml, abc, midi, rtttl, play: the meter of the bars, such as 3/4 or 6/8, "
               "instead of the one found"},
    TuneOption{"--exact", "", false, nullptr,
               "musicxml, abc, midi, rtttl, play: slot-exact, a thirty-second note a slot at 240 a "
               "minute, whatever the tune's beat"},
    TuneOption{"--quantize", "", false, nullptr,
               "midi, rtttl, play: the tune's beat even when it moves notes to its grid"},
    TuneOption{"--pin", "", false, nullptr,
               "arduino: the pin of the buzzer or speaker, 0 to 69 (default 8)"},
    TuneOption{"--basic", "", false, nullptr,
               "play: a BASIC program of PLAY statements for QBasic, QB64 or PC-BASIC"},
    // clang-format on
};

}  // namespace

// The spans view the tables themselves, which have static storage, so callers may keep them, and
// pointers to their rows, for the whole run.
std::span<const TuneReader> TuneReaders() { return kReaders; }
std::span<const TuneWriter> TuneWriters() { return kWriters; }
// Reader and writer options share this one table; which format takes an option is told by the
// rows' own lists.
std::span<const TuneOption> TuneOptions() { return kOptions; }

// The match is exact and case-sensitive: "midi" finds a row, while "MIDI", the wording for
// messages, gives nullptr. Callers must test the result. The first match wins, so names have to be
// unique within the table.
const TuneReader* FindTuneReader(std::string_view name) {
  // Iterates by reference so that the returned address is that of the table's row; with a copy it
  // would dangle after the return.
  for (const TuneReader& reader : kReaders) {
    if (reader.name == name) return &reader;
  }
  return nullptr;
}

// Writers are looked up apart from readers, and the two sets differ: "beep" and "arduino" exist
// only here, so a name found in one table may give nullptr from the other.
const TuneWriter* FindTuneWriter(std::string_view name) {
  for (const TuneWriter& writer : kWriters) {
    if (writer.name == name) return &writer;
  }
  return nullptr;
}

// The option is given with its dashes: "--pin" finds its line, "pin" gives "". The view points at
// a string literal and stays valid.
std::string_view TuneOptionHelp(std::string_view option) {
  for (const TuneOption& known : kOptions) {
    if (known.name == option) return known.help;
  }
  return "";
}

// Only words the reason; the caller has already compared the length with the limit. The limit
// printed is kWorkspaceSize, while the help of --cut spells out 62515, so both need changing
// together. The text has no line end, as it serves as a fault's reason.
std::string TooLongForANoteFile(int64_t slot_count) {
  return "the tune is " + std::to_string(slot_count) + " slots long, more than the " +
         std::to_string(kWorkspaceSize) + " of a note file (--cut keeps the first)";
}

// Works on the text of the path alone, without touching the disk. The extension stays:
// "songs/elise.bin" gives "elise.bin". An empty name, or one ending in a slash, gives an empty
// title. The result owns its characters, so it may outlive source_name.
std::string TuneTitleOf(std::string_view source_name) {
  return std::filesystem::path(source_name).filename().string();
}
