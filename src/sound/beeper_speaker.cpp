#include "sound/beeper_speaker.h"

#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/exit_guard.h"
#include "platform/pit.h"

namespace {

// The beeper does not reach 20 kHz, and nobody would hear it; the rest (code 143) is such a
// tone. The kernel would take it, so it is sent as off.
constexpr uint16_t kInaudibleHz = 20000;

// The beeper the exit guard silences: the descriptor and protocol of the one open now.
std::atomic<int> silenced_fd{-1};
std::atomic<BeeperProtocol> silenced_protocol{BeeperProtocol::InputEvents};
// Set when the guard has silenced the beeper behind the speaker's back (a stop): the tone
// the speaker believes sounding is off, and must be sent again when the music goes on.
std::atomic<bool> silenced_by_guard{false};

// Runs in signal handlers too, so it makes only system calls: write(), which is
// async-signal-safe, and ioctl(), which POSIX does not list but which on Linux is the bare
// system call as well. An interrupted call is retried: the beeper must not be left sounding.
bool SendHz(int fd, BeeperProtocol protocol, uint16_t freq_hz) {
  for (;;) {
    bool sent;
    if (protocol == BeeperProtocol::InputEvents) {
      input_event event{};
      event.type = EV_SND;
      event.code = SND_TONE;
      event.value = freq_hz;
      sent = ::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
    } else {
      sent = ::ioctl(fd, KIOCSOUND, static_cast<unsigned long>(ConsoleSoundValue(freq_hz))) == 0;
    }
    if (sent || errno != EINTR) return sent;
  }
}

void SilenceBeeper() {
  const int fd = silenced_fd.load();
  if (fd >= 0) SendHz(fd, silenced_protocol.load(), 0);
  silenced_by_guard = true;
}

}  // namespace

uint16_t ConsoleSoundValue(uint16_t freq_hz) {
  if (freq_hz == 0 || freq_hz >= kInaudibleHz) return 0;
  return static_cast<uint16_t>(kDivisorDividend / freq_hz);
}

BeeperSpeaker::BeeperSpeaker(int fd, BeeperProtocol protocol, std::string path)
    : fd_(fd), protocol_(protocol), path_(std::move(path)) {
  // The protocol first: the guard may read it the moment it sees the descriptor.
  silenced_protocol.store(protocol_);
  silenced_fd.store(fd_);
  SetSpeakerSilencer(SilenceBeeper);
  Send(0);
}

BeeperSpeaker::~BeeperSpeaker() {
  Send(0);
  int expected = fd_;
  if (silenced_fd.compare_exchange_strong(expected, -1)) SetSpeakerSilencer(nullptr);
  ::close(fd_);
}

void BeeperSpeaker::Tone(uint16_t freq_hz, int64_t) {
  if (freq_hz >= kInaudibleHz) freq_hz = 0;
  if (silenced_by_guard.exchange(false)) sounding_hz_ = 0;
  // The playback loop repeats a group's tone every slot. The beeper's driver restarts the
  // timer on each request, which a listener hears as a click; the sound card's tone runs on
  // unbroken, and so does this one.
  if (freq_hz == sounding_hz_ && freq_hz != 0) return;
  Send(freq_hz);
}

void BeeperSpeaker::Off(int64_t) { Send(0); }

void BeeperSpeaker::Send(uint16_t freq_hz) {
  // A failed write leaves the state unknown: the next request is sent whatever it is.
  sounding_hz_ = SendHz(fd_, protocol_, freq_hz) ? freq_hz : 0xffff;
}
