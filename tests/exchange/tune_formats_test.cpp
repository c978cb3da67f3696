#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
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

  const TuneRead read = reader->read(written.bytes, {});
  ASSERT_TRUE(read.ok) << read.fault.line << ":" << read.fault.column << ": " << read.fault.reason;
  EXPECT_TRUE(read.notices.empty()) << read.notices.front();
  EXPECT_EQ(read.notes, notes);
}

INSTANTIATE_TEST_SUITE_P(TuneFormats, TuneRoundTrip, testing::ValuesIn(RoundTripFormats()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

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
