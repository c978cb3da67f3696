#pragma once

#include <cstddef>
#include <cstdint>

// Waits at most timeout_ms (0: not at all) for bytes from the terminal and reads what has come.
// Gives the number of bytes read, 0 when nothing came. A terminal that is gone (end of input,
// a read error) ends the program as a hang-up does: modes restored, status 129.
size_t ReadTerminalBytes(int fd, int timeout_ms, uint8_t* buffer, size_t size);
