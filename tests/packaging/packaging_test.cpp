#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/export_formats.h"
#include "exchange/tune_format.h"
#include "support/fake_pc.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuildDir = TUNEMILL_BUILD_DIR;
const std::string kManPage = std::string(TUNEMILL_SOURCE_DIR) + "/packaging/tunemill.1";

// The installed files, relative to `root`.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// Options as they are written: "-o", "--title", ...; roff's "\-" is a dash.
std::set<std::string> OptionsIn(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  std::set<std::string> options;
  static const std::regex option(R"((^|[^\w-])(--[a-z][a-z-]*|-[a-z])(?![\w]))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
    options.insert((*it)[2]);
  }
  return options;
}

// The page's text for one command, from its ".SS" heading to the next heading; "" is the
// OPTIONS section of the program itself.
std::string ManSection(const std::string& command) {
  std::ifstream page(kManPage);
  std::string line;
  std::string section;
  bool inside = false;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH") || line.starts_with(".SS")) {
      inside = command.empty() ? line == ".SH OPTIONS"
                               : line.starts_with(".SS \"" + command + " ") ||
                                     line == ".SS \"" + command + "\"";
      continue;
    }
    if (inside) section += line + "\n";
  }
  return section;
}

std::string Help(const std::string& command) {
  std::vector<std::string> argv = {TUNEMILL_BINARY};
  if (!command.empty()) argv.push_back(command);
  argv.push_back("--help");
  return RunCommand(argv).output;
}

// The page as man shows it on 80 columns.
std::string RenderedManPage() {
  return RunCommand({"sh", "-c", "MANWIDTH=80 man -E UTF-8 -l \"$1\"", "sh", kManPage}).output;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

size_t IndentOf(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? std::string::npos : first;
}

// The commands that the program's --help lists.
std::vector<std::string> Commands() {
  const std::string help = Help("");
  std::vector<std::string> commands;
  const std::string rest = help.substr(help.find("Subcommands:"));
  static const std::regex command_line(R"(\n  ([a-z]+) )");
  for (std::sregex_iterator it(rest.begin(), rest.end(), command_line), end; it != end; ++it) {
    commands.push_back((*it)[1]);
  }
  return commands;
}

// The rendered lines of one command's section ("" for the OPTIONS of the program itself),
// from its heading to the next.
std::vector<std::string> RenderedSection(const std::vector<std::string>& page,
                                         const std::string& command) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : page) {
    const size_t indent = IndentOf(line);
    if (indent == 0 || indent == 3) {
      inside = command.empty() ? line == "OPTIONS"
                               : indent == 3 && (line == "   " + command ||
                                                 line.starts_with("   " + command + " "));
      continue;
    }
    if (inside) section.push_back(line);
  }
  return section;
}

// The options that a tag of an option list names: the line starts at the tag's indent, and
// a tag short enough shares its line with the start of its paragraph.
std::set<std::string> TaggedOptions(const std::string& line) {
  if (IndentOf(line) != 7 || line[7] != '-') return {};
  std::string tag = line.substr(7);
  if (line.size() > 14 && line[13] == ' ') tag = line.substr(7, 6);
  return OptionsIn(tag.substr(0, tag.find("  ")));
}

// Synopsis lines as one line each, however they wrap: each starts with "tunemill".
std::vector<std::string> JoinedLines(const std::vector<std::string>& lines) {
  std::vector<std::string> joined;
  for (const std::string& line : lines) {
    const size_t indent = IndentOf(line);
    if (indent == std::string::npos) continue;
    std::string text = std::regex_replace(line.substr(indent), std::regex(" +"), " ");
    if (text.starts_with("tunemill") || joined.empty()) {
      joined.push_back(text);
    } else {
      joined.back() += " " + text;
    }
  }
  return joined;
}

std::vector<std::string> ManSynopsis(const std::vector<std::string>& page) {
  auto begin = std::find(page.begin(), page.end(), "SYNOPSIS");
  auto end = std::find(page.begin(), page.end(), "DESCRIPTION");
  return JoinedLines(std::vector<std::string>(begin + 1, end));
}

std::vector<std::string> HelpUsage(const std::string& command) {
  std::vector<std::string> lines;
  for (const std::string& line : LinesOf(Help(command))) {
    if (line.starts_with("Usage: ")) {
      lines.push_back(line.substr(7));
    } else if (!lines.empty() && line.starts_with("       tunemill")) {
      lines.push_back(line);
    } else if (!lines.empty()) {
      break;
    }
  }
  return JoinedLines(lines);
}

// One synopsis line taken apart: the options before the command (the program's), the
// command, the format that it names (export's FORMAT word or import's --from), the
// options after the command.
struct SynopsisLine {
  std::set<std::string> program_options;
  std::string command;
  std::vector<std::string> formats;  // export: the names of its FORMAT word; empty: FORMAT
  std::string reader;                // import: the reader that --from names; "" for any
  bool from_optional = false;        // import: --from in brackets
  std::set<std::string> options;
};

SynopsisLine TakenApart(const std::string& text, const std::vector<std::string>& commands) {
  SynopsisLine line;
  std::vector<std::string> words;
  std::stringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  size_t at = 1;
  for (int depth = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (depth == 0 && std::find(commands.begin(), commands.end(), word) != commands.end()) break;
    depth += static_cast<int>(std::count(word.begin(), word.end(), '[')) -
             static_cast<int>(std::count(word.begin(), word.end(), ']'));
  }
  std::string before;
  for (size_t i = 1; i < std::min(at, words.size()); ++i) before += words[i] + " ";
  line.program_options = OptionsIn(before);
  if (at == words.size()) return line;
  line.command = words[at];
  std::string after;
  for (size_t i = at + 1; i < words.size(); ++i) after += words[i] + " ";
  line.options = OptionsIn(after);
  if (line.command == "export" && at + 1 < words.size() && words[at + 1] != "FORMAT") {
    std::stringstream names(words[at + 1]);
    for (std::string name; std::getline(names, name, '|');) line.formats.push_back(name);
  }
  for (size_t i = at + 1; i + 1 < words.size(); ++i) {
    if (words[i] != "--from" && words[i] != "[--from") continue;
    std::string name = words[i + 1];
    line.from_optional = words[i].starts_with('[');
    if (line.from_optional && name.ends_with(']')) name.pop_back();
    if (name.find('|') == std::string::npos && line.command == "import") line.reader = name;
  }
  return line;
}

std::set<std::string> Set(std::span<const std::string_view> options) {
  return std::set<std::string>(options.begin(), options.end());
}

const ExportFormat* FindExportFormat(std::string_view name) {
  for (const ExportFormat& format : ExportFormats()) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

// Checks each line against what its command takes, by the command's --help and, where the
// line names a format, by the tables of the formats: a named export format or reader gets
// the options it takes and no others, and every reader and every writer with options of
// its own has a line of its own.
void CheckSynopsis(const std::vector<std::string>& lines) {
  const std::vector<std::string> commands = Commands();
  std::map<std::string, std::set<std::string>> takes;
  takes[""] = OptionsIn(Help(""));
  for (const std::string& command : commands) takes[command] = OptionsIn(Help(command));
  std::vector<SynopsisLine> taken;
  for (const std::string& text : lines) taken.push_back(TakenApart(text, commands));

  std::set<std::string> named_formats;
  std::map<std::string, int> reader_lines;
  for (const SynopsisLine& line : taken) {
    for (const std::string& format : line.formats) named_formats.insert(format);
    if (!line.reader.empty()) ++reader_lines[line.reader];
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const SynopsisLine& line = taken[i];
    for (const std::string& option : line.program_options) {
      EXPECT_TRUE(takes[""].contains(option)) << option;
    }
    if (line.command.empty()) {
      EXPECT_TRUE(line.options.empty());
      continue;
    }
    for (const std::string& option : line.options) {
      EXPECT_TRUE(takes[line.command].contains(option)) << option;
    }
    if (line.command == "export") {
      std::vector<const ExportFormat*> formats;
      for (const std::string& name : line.formats) {
        formats.push_back(FindExportFormat(name));
        EXPECT_NE(formats.back(), nullptr) << name;
      }
      if (line.formats.empty()) {
        for (const ExportFormat& format : ExportFormats()) {
          if (!named_formats.contains(std::string(format.name))) formats.push_back(&format);
        }
      }
      for (const ExportFormat* format : formats) {
        if (format == nullptr) continue;
        SCOPED_TRACE(format->name);
        std::set<std::string> needed = Set(OwnOptions(*format));
        needed.insert("-o");
        if (format->title == ExportInput::kRequired) needed.insert("--title");
        if (format->pages == ExportInput::kRequired) needed.insert("--pages");
        std::set<std::string> allowed = needed;
        allowed.insert("--output");
        if (format->title != ExportInput::kNone) allowed.insert("--title");
        if (format->pages != ExportInput::kNone) allowed.insert("--pages");
        for (const std::string& option : needed)
          EXPECT_TRUE(line.options.contains(option)) << option;
        for (const std::string& option : line.options)
          EXPECT_TRUE(allowed.contains(option)) << option;
      }
    }
    if (line.command == "import" && line.reader.empty()) {
      // A line for any reader offers only what every reader takes.
      for (const std::string& option : line.options) {
        EXPECT_TRUE(option == "-o" || option == "--output" || option == "--from") << option;
      }
    }
    if (line.command == "import" && !line.reader.empty()) {
      const TuneReader* reader = FindTuneReader(line.reader);
      ASSERT_NE(reader, nullptr) << line.reader;
      EXPECT_EQ(line.from_optional, reader->sniff != nullptr) << "--from is needed only for "
                                                                 "what the content cannot tell";
      std::set<std::string> allowed = Set(reader->options);
      for (const std::string& option : allowed)
        EXPECT_TRUE(line.options.contains(option)) << option;
      allowed.insert({"-o", "--output", "--from"});
      for (const std::string& option : line.options)
        EXPECT_TRUE(allowed.contains(option)) << option;
    }
  }
  for (const TuneReader& reader : TuneReaders()) {
    EXPECT_EQ(reader_lines[std::string(reader.name)], 1) << "a line for " << reader.name;
  }
  for (const TuneWriter& writer : TuneWriters()) {
    if (writer.options.empty()) continue;
    EXPECT_TRUE(named_formats.contains(std::string(writer.name))) << "a line for " << writer.name;
  }
}

}  // namespace

// cmake --install into a DESTDIR: the program, its page and the package's documents, all
// below the prefix, and the program installed runs.
TEST(Install, PutsTheProgramAndItsPageBelowThePrefix) {
  TempDir folder;
  CommandResult install = RunCommand({"env", "DESTDIR=" + (folder.Path() / "root").string(),
                                      "cmake", "--install", kBuildDir, "--prefix", "/usr"});
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_EQ(FilesUnder(folder.Path() / "root"),
            (std::set<std::string>{"usr/bin/tunemill", "usr/share/man/man1/tunemill.1.gz",
                                   "usr/share/doc/tunemill/copyright",
                                   "usr/share/doc/tunemill/changelog.Debian.gz"}));
  CommandResult version =
      RunCommand({(folder.Path() / "root/usr/bin/tunemill").string(), "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "tunemill (TUNEMILL) " TUNEMILL_VERSION "\n");
}

TEST(ManPage, RendersWithoutWarnings) {
  CommandResult warnings =
      RunCommand({"sh", "-c", "MANWIDTH=80 man --warnings -E UTF-8 -l \"$1\" 2>&1 >/dev/null", "sh",
                  kManPage});
  EXPECT_EQ(warnings.status, 0);
  EXPECT_EQ(warnings.output, "");
  CommandResult text =
      RunCommand({"sh", "-c", "MANWIDTH=80 man -E UTF-8 -l \"$1\"", "sh", kManPage});
  EXPECT_NE(text.output.find("tunemill export FORMAT --title TITLE.SCN NOTES.NTZ -o OUT"),
            std::string::npos);
}

// The page describes every option --help shows, and no other, for the program and each of
// its commands (--help itself once, for all), and every export format.
TEST(ManPage, ListsWhatHelpShows) {
  std::string program_help = Help("");
  std::set<std::string> commands;
  std::smatch match;
  std::string rest = program_help.substr(program_help.find("Subcommands:"));
  static const std::regex command_line(R"(\n  ([a-z]+) )");
  for (std::sregex_iterator it(rest.begin(), rest.end(), command_line), end; it != end; ++it) {
    commands.insert((*it)[1]);
  }
  EXPECT_TRUE(commands.contains("export") && commands.contains("info")) << program_help;
  EXPECT_EQ(OptionsIn(ManSection("")), OptionsIn(program_help));
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::set<std::string> shown = OptionsIn(Help(command));
    shown.erase("-h");
    shown.erase("--help");
    EXPECT_FALSE(ManSection(command).empty());
    EXPECT_EQ(OptionsIn(ManSection(command)), shown);
  }

  std::string export_help = Help("export");
  ASSERT_TRUE(std::regex_search(export_help, match, std::regex(R"(\{([a-z0-9,]+)\})")));
  std::set<std::string> formats;
  std::stringstream list(match[1].str());
  for (std::string format; std::getline(list, format, ',');) formats.insert(format);
  std::set<std::string> described;
  std::string section = ManSection("export");
  static const std::regex format_entry(R"(\.TP\n\.B ([a-z0-9]+)\n)");
  for (std::sregex_iterator it(section.begin(), section.end(), format_entry), end; it != end;
       ++it) {
    described.insert((*it)[1]);
  }
  EXPECT_EQ(described, formats);
}

// Each option of a command is the tag of one paragraph of its section, under the command
// that takes it: none runs on inside another's paragraph, nor stands twice.
TEST(ManPage, GivesEachOptionAParagraphOfItsOwn) {
  const std::vector<std::string> page = LinesOf(RenderedManPage());
  std::vector<std::string> commands = Commands();
  commands.push_back("");
  for (const std::string& command : commands) {
    SCOPED_TRACE(command.empty() ? "tunemill" : command);
    std::set<std::string> options = OptionsIn(Help(command));
    if (!command.empty()) options.erase("--help");
    options.erase("-h");
    std::map<std::string, int> tags;
    for (const std::string& line : RenderedSection(page, command)) {
      for (const std::string& option : TaggedOptions(line)) ++tags[option];
    }
    for (const std::string& option : options) EXPECT_EQ(tags[option], 1) << option;
  }
}

// A paragraph says a thing once: no two begin with the same sentence.
TEST(ManPage, SaysEachThingOnce) {
  std::map<std::string, int> openings;
  std::string paragraph;
  for (const std::string& line : LinesOf(RenderedManPage() + "\n")) {
    if (IndentOf(line) != std::string::npos) {
      paragraph += std::regex_replace(line, std::regex(" +"), " ");
      continue;
    }
    const std::string opening = paragraph.substr(0, paragraph.find(". "));
    if (opening.size() > 30) ++openings[opening];
    paragraph.clear();
  }
  for (const auto& [opening, count] : openings) EXPECT_EQ(count, 1) << opening;
}

// The synopsis of the page and the usage of --help offer each command, reader and writer
// the options it takes, and only those.
TEST(ManPage, SynopsisListsOnlyTheOptionsOfEachCommand) {
  {
    SCOPED_TRACE("man page");
    CheckSynopsis(ManSynopsis(LinesOf(RenderedManPage())));
  }
  std::vector<std::string> commands = Commands();
  commands.push_back("");
  std::vector<std::string> usage;
  for (const std::string& command : commands) {
    for (const std::string& line : HelpUsage(command)) usage.push_back(line);
  }
  SCOPED_TRACE("--help");
  CheckSynopsis(usage);
}

// One test for the whole package, as building it and running lintian take a few seconds.
TEST(DebianPackage, HoldsTheProgramAndItsPageAndPassesLintian) {
  TempDir folder;
  CommandResult pack = RunCommand({"cpack", "-G", "DEB", "--config",
                                   kBuildDir + "/CPackConfig.cmake", "-B", folder.Path().string()});
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::string deb = (folder.Path() / ("tunemill_" TUNEMILL_VERSION "-1_amd64.deb")).string();
  ASSERT_TRUE(fs::exists(deb)) << pack.output;

  std::string contents = RunCommand({"dpkg-deb", "--contents", deb}).output;
  for (const char* path :
       {"./usr/bin/tunemill", "./usr/share/man/man1/tunemill.1.gz",
        "./usr/share/doc/tunemill/copyright", "./usr/share/doc/tunemill/changelog.Debian.gz"}) {
    EXPECT_NE(contents.find(std::string(path) + "\n"), std::string::npos) << path << contents;
  }
  std::string depends = RunCommand({"dpkg-deb", "--field", deb, "Depends"}).output;
  for (const char* library : {"libsdl2-2.0-0", "libncursesw6", "libsndfile1", "libc6"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  }
  ASSERT_EQ(RunCommand({"dpkg-deb", "-x", deb, (folder.Path() / "root").string()}).status, 0);
  std::string binary_type =
      RunCommand({"file", "-b", (folder.Path() / "root/usr/bin/tunemill").string()}).output;
  EXPECT_NE(binary_type.find(", stripped"), std::string::npos) << binary_type;

  CommandResult lintian = RunCommand({"sh", "-c", "lintian \"$1\" 2>&1", "sh", deb});
  EXPECT_FALSE(lintian.output.starts_with("E:")) << lintian.output;
  EXPECT_EQ(lintian.output.find("\nE:"), std::string::npos) << lintian.output;
}
