#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keyport/key_port_backend.h"
#include "keyport/reader_thread.h"

// What a terminal answered to the kitty keyboard protocol's query (CSI ? u) followed by a
// primary device attributes request (CSI c): a terminal with the protocol reports its flags
// (CSI ? flags u) before the attributes; every terminal reports the attributes.
enum class KittyQueryReply { kIncomplete, kSupported, kUnsupported };
KittyQueryReply ParseKittyQueryReply(std::string_view bytes);

// Turns the key reports of a terminal in the kitty keyboard protocol, with press, repeat and
// release events for every key (flags 1 | 2 | 8), into port bytes: the set-1 make code on a
// press or repeat, the make code + 128 on a release. Keys are taken as on a US keyboard; the
// modifier keys' own events and keys the PC did not have give nothing.
class KittyPortDecoder {
 public:
  std::optional<uint8_t> Feed(uint8_t byte);

 private:
  enum class State { kGround, kEscape, kCsi };

  std::optional<uint8_t> Finish(uint8_t final_byte);

  State state_ = State::kGround;
  std::string params_;
};

// A terminal that speaks the kitty keyboard protocol (kitty, foot, WezTerm, Ghostty,
// Alacritty, iTerm2 ...) reports releases, so the recording is exact. Asks the terminal at
// the start, pushes the flags for the recording and pops them again on every way out.
class KittyKeyPort : public KeyPortBackend {
 public:
  KittyKeyPort(int terminal_in, int terminal_out) : in_(terminal_in), out_(terminal_out) {}
  ~KittyKeyPort() override { Stop(); }
  const char* Name() const override { return "kitty keyboard protocol"; }
  bool Start(PortTimeline& timeline) override;
  void Stop() override;

 private:
  bool TerminalHasProtocol();
  void Run(PortTimeline& timeline);

  int in_;
  int out_;
  ReaderThread reader_;
};
