#pragma once

#include <cstdint>
#include <string>

#include "platform/devices.h"

// How a beeper is told what to sound.
enum class BeeperProtocol {
  // SND_TONE input events with the frequency in Hz, written to the pcspkr evdev node.
  InputEvents,
  // The KIOCSOUND ioctl with the timer divisor 1193180 / Hz, on a Linux virtual console.
  ConsoleIoctl,
};

// The machine's own PC speaker. A beeper has no latency to hide: a call sounds when it is
// made, whatever its stamp says. That is on time because the playback loop makes each call
// at the start of its slot, the time the stamp names.
class BeeperSpeaker : public Speaker {
 public:
  // Takes `fd` over. Sends off first, so that a beeper left sounding by a run that was
  // killed stops, and silences it on every way out (exit_guard.h) until destroyed.
  BeeperSpeaker(int fd, BeeperProtocol protocol, std::string path);
  ~BeeperSpeaker() override;
  BeeperSpeaker(const BeeperSpeaker&) = delete;
  BeeperSpeaker& operator=(const BeeperSpeaker&) = delete;

  void Tone(uint16_t freq_hz, int64_t at_ns) override;
  void Off(int64_t at_ns) override;

  BeeperProtocol Protocol() const { return protocol_; }
  // The device node or console it plays on, for messages.
  const std::string& Path() const { return path_; }

 private:
  void Send(uint16_t freq_hz);

  int fd_;
  BeeperProtocol protocol_;
  std::string path_;
  uint16_t sounding_hz_ = 0;  // 0: off
};

// The value KIOCSOUND takes for a tone: the PC timer's divisor, 0 for off.
uint16_t ConsoleSoundValue(uint16_t freq_hz);
