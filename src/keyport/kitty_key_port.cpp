#include "keyport/kitty_key_port.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <vector>

#include "terminal/csi_numbers.h"
#include "platform/exit_guard.h"
#include "platform/monotonic_clock.h"
#include "keyport/set1_keys.h"
#include "terminal/terminal_read.h"

namespace {

constexpr int kStopCheckMs = 5;
// A terminal answers at once; this leaves room for a slow remote line.
constexpr auto kReplyTimeout = std::chrono::milliseconds(1000);
constexpr size_t kMaxParams = 32;

constexpr std::string_view kQuery = "\x1b[?u\x1b[c";
// Push: disambiguate (1), report event types (2), report all keys as escape codes (8).
constexpr std::string_view kPushFlags = "\x1b[>11u";
constexpr std::string_view kPopFlags = "\x1b[<u";

// The terminal the exit guard pops the flags on.
int flags_fd = -1;

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t done = ::write(fd, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    text.remove_prefix(static_cast<size_t>(done));
  }
}

void PopFlags() {
  ssize_t ignored = ::write(flags_fd, kPopFlags.data(), kPopFlags.size());
  (void)ignored;
}

// After a continue the flags are pushed again on the screen just retaken. A pop goes first:
// after a SIGSTOP, which pops nothing, the flags are still there, and must not be there
// twice when the recording pops them at its end.
void RepushFlags() {
  PopFlags();
  ssize_t ignored = ::write(flags_fd, kPushFlags.data(), kPushFlags.size());
  (void)ignored;
}

struct FunctionalKey {
  int code;
  uint8_t make_code;
};

// The protocol's own numbers for keys that type no character.
// clang-format off
constexpr FunctionalKey kFunctionalKeys[] = {
    {57358, 58},  // Caps Lock
    {57359, 70},  // Scroll Lock
    {57360, 69},  // Num Lock
    {57364, 59}, {57365, 60}, {57366, 61}, {57367, 62}, {57368, 63}, {57369, 64},  // F1..F6
    {57370, 65}, {57371, 66}, {57372, 67}, {57373, 68}, {57374, 87}, {57375, 88},  // F7..F12
    // The numeric keypad: digits, then . / * - + Enter, then the cursor forms.
    {57399, 82}, {57400, 79}, {57401, 80}, {57402, 81}, {57403, 75}, {57404, 76},
    {57405, 77}, {57406, 71}, {57407, 72}, {57408, 73},
    {57409, 83}, {57410, 53}, {57411, 55}, {57412, 74}, {57413, 78}, {57414, 28},
    {57417, 75}, {57418, 77}, {57419, 72}, {57420, 80}, {57421, 73}, {57422, 81},
    {57423, 71}, {57424, 79}, {57425, 82}, {57426, 83}, {57427, 76},
};
// clang-format on
static_assert(std::size(kFunctionalKeys) == 42);
static_assert(kFunctionalKeys[3].code == 57364 && kFunctionalKeys[3].make_code == 59);    // F1
static_assert(kFunctionalKeys[14].code == 57375 && kFunctionalKeys[14].make_code == 88);  // F12

// The left and right Shift, Ctrl, Alt, Super, Hyper, Meta and the two ISO level shifts.
constexpr int kFirstModifierKey = 57441;
constexpr int kLastModifierKey = 57454;

std::optional<uint8_t> MakeCodeOfKey(int code) {
  if (code >= kFirstModifierKey && code <= kLastModifierKey) return std::nullopt;
  for (const FunctionalKey& key : kFunctionalKeys) {
    if (key.code == code) return key.make_code;
  }
  // Ctrl with a letter is reported as the letter, never as a control character.
  if (code < 32 && code != 27 && code != 13 && code != 9 && code != 8) return std::nullopt;
  return MakeCodeOfCharacter(static_cast<char32_t>(code));
}

// Keys reported in their legacy form CSI number ; modifiers:event final.
// clang-format off
std::optional<uint8_t> MakeCodeOfLetterKey(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    case 'E': return 76;
    case 'F': return 79;
    case 'H': return 71;
    case 'P': return 59;
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: return std::nullopt;
  }
}

std::optional<uint8_t> MakeCodeOfTildeKey(int number) {
  switch (number) {
    case 2: return 82;
    case 3: return 83;
    case 5: return 73;
    case 6: return 81;
    case 7: return 71;
    case 8: return 79;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(48 + number);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(47 + number);
    case 23: return 87;
    case 24: return 88;
    default: return std::nullopt;
  }
}
// clang-format on

}  // namespace

KittyQueryReply ParseKittyQueryReply(std::string_view bytes) {
  bool flags_reported = false;
  for (size_t start = bytes.find("\x1b[?"); start != std::string_view::npos;
       start = bytes.find("\x1b[?", start + 1)) {
    size_t end = start + 3;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end == bytes.size()) break;
    if (bytes[end] == 'u') flags_reported = true;
    if (bytes[end] == 'c') {
      return flags_reported ? KittyQueryReply::kSupported : KittyQueryReply::kUnsupported;
    }
  }
  return KittyQueryReply::kIncomplete;
}

std::optional<uint8_t> KittyPortDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      if (byte == 27) state_ = State::kEscape;
      return std::nullopt;
    case State::kEscape:
      // A second ESC begins the sequence anew: the first was cut off.
      if (byte != 27) state_ = byte == '[' ? State::kCsi : State::kGround;
      params_.clear();
      return std::nullopt;
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < kMaxParams) params_.push_back(static_cast<char>(byte));
        return std::nullopt;
      }
      state_ = byte == 27 ? State::kEscape : State::kGround;
      if (byte >= 0x40 && byte <= 0x7E) return Finish(byte);
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<uint8_t> KittyPortDecoder::Finish(uint8_t final_byte) {
  // Private forms are the terminal's replies, not keys.
  if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return std::nullopt;
  auto fields = CsiNumbers(params_);
  std::optional<uint8_t> make_code;
  if (final_byte == 'u') {
    make_code = MakeCodeOfKey(fields[0][0]);
  } else if (final_byte == '~') {
    make_code = MakeCodeOfTildeKey(fields[0][0]);
  } else {
    make_code = MakeCodeOfLetterKey(final_byte);
  }
  if (!make_code) return std::nullopt;
  int event = fields.size() > 1 && fields[1].size() > 1 ? fields[1][1] : 1;
  return event == 3 ? Released(*make_code) : *make_code;
}

bool KittyKeyPort::TerminalHasProtocol() {
  WriteAll(out_, kQuery);
  std::string reply;
  auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd request{in_, POLLIN, 0};
    int ready = ::poll(&request, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char bytes[256];
    ssize_t count = ::read(in_, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return false;
    reply.append(bytes, static_cast<size_t>(count));
    KittyQueryReply answer = ParseKittyQueryReply(reply);
    if (answer != KittyQueryReply::kIncomplete) return answer == KittyQueryReply::kSupported;
  }
}

bool KittyKeyPort::Start(PortTimeline& timeline) {
  if (!TerminalHasProtocol()) return false;
  flags_fd = out_;
  AddRestoreAction(PopFlags);
  AddStopAction(PopFlags, RepushFlags);
  WriteAll(out_, kPushFlags);
  reader_.Start([this, &timeline] { Run(timeline); });
  return true;
}

void KittyKeyPort::Stop() {
  if (!reader_.Stop()) return;
  RemoveStopAction(PopFlags);
  PopFlags();
  RemoveRestoreAction(PopFlags);
}

void KittyKeyPort::Run(PortTimeline& timeline) {
  KittyPortDecoder decoder;
  while (reader_.Running()) {
    uint8_t bytes[256];
    size_t count = ReadTerminalBytes(in_, kStopCheckMs, bytes, sizeof bytes);
    // The bytes came a moment ago: this is as close as a terminal lets us know when.
    const int64_t at_ns = MonotonicNs();
    for (size_t i = 0; i < count; ++i) {
      if (auto byte = decoder.Feed(bytes[i])) timeline.Push(at_ns, *byte);
    }
  }
}
