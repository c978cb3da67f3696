#include "keyport/key_port_selector.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "keyport/console_raw_key_port.h"
#include "keyport/evdev_key_port.h"
#include "keyport/kitty_key_port.h"
#include "terminal/terminal_keyboard.h"
#include "keyport/typematic_key_port.h"

namespace {

// Keys still on their way when a recording ends (the terminal's copy of the ESC that the
// keyboard device reported first, a last repeat) are thrown away too: the terminal counts
// as settled after this much quiet, and the wait is never longer than kSettleLimit.
constexpr int kQuietMs = 50;
constexpr auto kSettleLimit = std::chrono::milliseconds(300);

void DrainUntilQuiet(int fd) {
  auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd request{fd, POLLIN, 0};
    if (::poll(&request, 1, kQuietMs) <= 0) return;
    char bytes[256];
    if (::read(fd, bytes, sizeof bytes) <= 0) return;
  }
}

}  // namespace

KeyPortSelector::KeyPortSelector(TerminalKeyboard& keyboard,
                                 std::vector<std::unique_ptr<KeyPortBackend>> backends)
    : keyboard_(keyboard), backends_(std::move(backends)) {}

KeyPortSelector::~KeyPortSelector() { Stop(); }

void KeyPortSelector::Start() {
  if (active_ != nullptr) return;
  // Keys typed before the recording are not kept either, as the first slot empties the
  // BIOS buffer.
  keyboard_.DiscardInput();
  timeline_.Reset();
  buffer_emptied_ = false;
  for (auto& backend : backends_) {
    if (backend->Start(timeline_)) {
      active_ = backend.get();
      active_name_ = backend->Name();
      return;
    }
  }
}

void KeyPortSelector::Stop() {
  if (active_ == nullptr) return;
  active_->Stop();
  active_ = nullptr;
  if (buffer_emptied_.exchange(false)) {
    DrainUntilQuiet(keyboard_.Descriptor());
    keyboard_.DiscardInput();
  }
}

std::vector<std::unique_ptr<KeyPortBackend>> RealKeyPortBackends(int terminal_in,
                                                                 int terminal_out) {
  std::vector<std::unique_ptr<KeyPortBackend>> backends;
  backends.push_back(std::make_unique<EvdevKeyPort>(terminal_in));
  backends.push_back(std::make_unique<ConsoleRawKeyPort>(terminal_in));
  backends.push_back(std::make_unique<KittyKeyPort>(terminal_in, terminal_out));
  backends.push_back(std::make_unique<TypematicKeyPort>(terminal_in));
  return backends;
}
