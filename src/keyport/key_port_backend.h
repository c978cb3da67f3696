#pragma once

// keyport/: the host's ways of learning which key is held, behind the emulated key port.
// It may include platform/, terminal/ and the system's headers; nothing of the program.

#include "keyport/port_timeline.h"

// One way of learning which key is held on this system. The key port picks the first that
// starts, at the beginning of each recording.
class KeyPortBackend {
 public:
  virtual ~KeyPortBackend() = default;
  virtual const char* Name() const = 0;
  // Takes the device and begins pushing the port's changes, each with its time on the
  // monotonic clock, onto `timeline` from a reader thread of its own. False when the backend
  // cannot work here; it has then changed nothing that needs giving back.
  virtual bool Start(PortTimeline& timeline) = 0;
  // Stops feeding and gives back everything Start changed. Start registered the same
  // restoring with the exit guard, for the ways out that do not pass here.
  virtual void Stop() = 0;
};
