#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
