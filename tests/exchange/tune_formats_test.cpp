#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"
#include "exchange/tune_format.h"

namespace {

// Every format that has both a writer and a reader, by the name they share.
std::vector<std::string> RoundTripFormats() {
  std::vector<std::string> names;
  for (const TuneWriter& writer : TuneWriters()) {
    if (FindTuneReader(writer.name) != nullptr) names.emplace_back(writer.name);
  }
  return names;
}

// A tune each of them holds exactly: notes within RTTTL's octaves 4 to 7 and PLAY's O0 to
// O6, lengths of one slot to a whole note and odd sums of them, a rest between notes.
std::vector<uint8_t> SmallTune() {
  std::vector<uint8_t> notes;
  for (auto [code, slots] : {std::pair<uint8_t, int>{57, 4},
                             {60, 2},
                             {kRestCode, 3},
                             {64, 8},
                             {67, 1},
                             {48, 7},
                             {83, 32},
                             {72, 16}}) {
    notes.insert(notes.end(), static_cast<size_t>(slots), code);
  }
  return notes;
}

class TuneRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(TuneRoundTrip, ReadsBackTheNotesItWrote) {
  const TuneWriter* writer = FindTuneWriter(GetParam());
  const TuneReader* reader = FindTuneReader(GetParam());
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  const std::vector<uint8_t> notes = SmallTune();

  const TuneWritten written = writer->write(notes, {.source_name = "songs/small.ntz"});
  EXPECT_TRUE(written.notices.empty()) << written.notices.front();
  EXPECT_LE(written.bytes.size(), reader->max_bytes);
  // What the writer writes is told as its format by the content, where the format can be.
  if (reader->sniff != nullptr) {
    EXPECT_TRUE(reader->sniff(written.bytes));
  }

  // A group that a format writes as several notes of its pitch (RTTTL's values, PLAY's)
  // comes back whole only when repeated notes are joined.
  const TuneRead read = reader->read(written.bytes, {.legato = true});
  ASSERT_TRUE(read.ok) << read.fault.line << ":" << read.fault.column << ": " << read.fault.reason;
  EXPECT_TRUE(read.notices.empty()) << read.notices.front();
  EXPECT_EQ(read.notes, notes);
}

INSTANTIATE_TEST_SUITE_P(TuneFormats, TuneRoundTrip, testing::ValuesIn(RoundTripFormats()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// The same text as UTF-16, little-endian with a byte-order mark or big-endian without.
std::string Utf16Of(std::string_view ascii, bool little_endian, bool mark) {
  std::string bytes = mark ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (char c : ascii) {
    bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return bytes;
}

TEST(TuneFormats, TextReadersReadUtf16AsTheSameText) {
  struct Case {
    std::string_view reader;
    std::string_view text;
    std::string_view fault;  // where the same text with a mistake goes wrong
  };
  const Case cases[] = {
      {"rtttl", "Tune:d=4,o=5,b=240:c,d\n", "Tune:d=4,o=5,b=240:c,\nx\n"},
      {"play", "T120 L4 C D E\n", "T120 L4\nC Q\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    const TuneReader& reader = *FindTuneReader(c.reader);
    const TuneRead as_utf8 = reader.read(c.text, {});
    ASSERT_TRUE(as_utf8.ok) << as_utf8.fault.reason;
    const TuneRead fault_as_utf8 = reader.read(c.fault, {});
    ASSERT_FALSE(fault_as_utf8.ok);
    for (auto [little_endian, mark] : {std::pair{true, true}, {false, true}, {true, false}}) {
      const TuneRead as_utf16 = reader.read(Utf16Of(c.text, little_endian, mark), {});
      EXPECT_TRUE(as_utf16.ok) << as_utf16.fault.reason;
      EXPECT_EQ(as_utf16.notes, as_utf8.notes);
      if (reader.sniff != nullptr) {
        EXPECT_TRUE(reader.sniff(Utf16Of(c.text, little_endian, mark)));
      }
      const TuneRead fault = reader.read(Utf16Of(c.fault, little_endian, mark), {});
      EXPECT_EQ(std::tie(fault.fault.line, fault.fault.column, fault.fault.reason),
                std::tie(fault_as_utf8.fault.line, fault_as_utf8.fault.column,
                         fault_as_utf8.fault.reason));
    }
  }
}

TEST(TuneFormats, NoTwoLinesOfATableShareAName) {
  // --from and `export` name the formats; two lines of one table under one name would make
  // the second unreachable.
  std::vector<std::string_view> readers;
  for (const TuneReader& reader : TuneReaders()) readers.push_back(reader.name);
  std::vector<std::string_view> writers;
  for (const TuneWriter& writer : TuneWriters()) writers.push_back(writer.name);
  for (std::vector<std::string_view>* names : {&readers, &writers}) {
    std::sort(names->begin(), names->end());
    EXPECT_EQ(std::adjacent_find(names->begin(), names->end()), names->end());
  }
}

TEST(TuneFormats, EveryOptionOfAFormatIsInTheOptionTable) {
  // The command lines refuse an option by the option table: one missing from it would be
  // taken silently by every format.
  auto listed = [](std::string_view option) {
    for (const TuneOption& known : TuneOptions()) {
      if (known.name == option) return true;
    }
    return false;
  };
  for (const TuneReader& reader : TuneReaders()) {
    for (std::string_view option : reader.options) EXPECT_TRUE(listed(option)) << option;
  }
  for (const TuneWriter& writer : TuneWriters()) {
    for (std::string_view option : writer.options) EXPECT_TRUE(listed(option)) << option;
  }
}

}  // namespace
