#pragma once

#include <cstdint>

// Waits for the next change of the tick byte and gives its new value. What is left of the
// counted loops: piano capture's measurement still starts at a tick edge.
uint8_t WaitForTickEdge();
