#pragma once

#include "platform/devices.h"

// The speaker when there is no sound device: the program runs the same, silently.
class SilentSpeaker : public Speaker {
 public:
  void Tone(uint16_t, int64_t) override {}
  void Off(int64_t) override {}
};
