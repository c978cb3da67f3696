/*
 * Scripted input and recorded output stand in for the PC's devices, and the fake clock ties them
 * together. Keys wait in one queue, so a front entry that is not yet visible holds back those
 * behind it. FakePc points Machine() at the doubles while it lives, and its temporary folder is
 * the current directory for that time.
 */
#include "support/fake_pc.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

// INT64_MIN leaves the clock out of it. With polls_ at 5 and `after_polls` 2, the key is marked 7
// and shows at the third further call, when polls_ becomes 8.
void ScriptedKeyboard::Type(std::string_view bytes, uint64_t after_polls) {
  for (char byte : bytes) {
    keys_.push_back({{static_cast<uint8_t>(byte), KeyKind::kKey}, polls_ + after_polls, INT64_MIN});
  }
}

void ScriptedKeyboard::TypeAtNs(std::string_view bytes, int64_t at_ns) {
  // Poll mark 0 passes at the first KeyWaiting, which raises polls_ to 1, so only the clock holds
  // these keys back.
  for (char byte : bytes) keys_.push_back({{static_cast<uint8_t>(byte), KeyKind::kKey}, 0, at_ns});
}

void ScriptedKeyboard::Paste(std::string_view codes) {
  for (char byte : codes) {
    KeyInput input = byte == '\n' ? KeyInput{13, KeyKind::kPastedEnter}
                                  : KeyInput{static_cast<uint8_t>(byte), KeyKind::kPastedChar};
    keys_.push_back({input, polls_, INT64_MIN});
  }
}

void ScriptedKeyboard::TypeUnmappable() {
  keys_.push_back({{0, KeyKind::kUnmappable}, polls_, INT64_MIN});
}

// Stops at the first real key, so text queued behind it stays. ReadInput skips this step and so
// still gets pasted text.
void ScriptedKeyboard::DropText() {
  while (!keys_.empty() && keys_.front().input.kind != KeyKind::kKey) keys_.pop_front();
}

bool ScriptedKeyboard::KeyWaiting() {
  ++polls_;
  DropText();
  return !keys_.empty() && keys_.front().visible_at_poll < polls_ &&
         keys_.front().visible_at_ns <= clock_.NowNs();
}

// Ignores the poll mark: a blocking read gets the key however few polls were made.
ScriptedKeyboard::Entry ScriptedKeyboard::TakeFront() {
  if (keys_.empty()) throw KeysExhausted();
  Entry entry = keys_.front();
  if (entry.visible_at_ns > clock_.NowNs()) clock_.Advance(entry.visible_at_ns - clock_.NowNs());
  keys_.pop_front();
  return entry;
}

uint8_t ScriptedKeyboard::ReadKey() {
  // Runs before the queue is looked at, so the callback may still queue the key about to be read.
  if (before_read) before_read();
  DropText();
  return TakeFront().input.code;
}

KeyInput ScriptedKeyboard::ReadInput() {
  if (before_read) before_read();
  return TakeFront().input;
}

void RecordingSpeaker::Clear() {
  calls.clear();
  at_ns_.clear();
  since_ns_ = clock_.NowNs();
}

std::vector<uint16_t> RecordingSpeaker::Tones() const {
  std::vector<uint16_t> tones;
  for (const SpeakerCall& call : calls) {
    if (call.kind == SpeakerCall::kTone) tones.push_back(call.freq_hz);
  }
  return tones;
}

std::optional<PortChange> ScriptedKeyPort::NextChange(int64_t until_ns) {
  // Repeated questions with the same limit are noted once.
  if (asked_until_ns.empty() || asked_until_ns.back() != until_ns) {
    asked_until_ns.push_back(until_ns);
  }
  if (taken_ == changes_.size() || changes_[taken_].at_ns > until_ns) return std::nullopt;
  return changes_[taken_++];
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tunemill-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // Leaves the folder before deleting it.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test may have taken permissions away, which could stop the removal.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

FakePc::FakePc() {
  Pc& pc = Machine();
  pc.screen = Screen();
  pc.keyboard = &keyboard;
  pc.speaker = &speaker;
  pc.key_port = &key_port;
  pc.clock = &clock;
  pc.renderer = nullptr;
}

FakePc::~FakePc() {
  Pc& pc = Machine();
  pc.keyboard = nullptr;
  pc.speaker = nullptr;
  pc.key_port = nullptr;
  pc.clock = nullptr;
}

std::string FakePc::ScreenText() {
  std::string text;
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (row > 1) text += '\n';
    text += Row(row);
  }
  return text;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
