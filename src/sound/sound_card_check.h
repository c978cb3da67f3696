#pragma once

#include "platform/host_check.h"

// Whether the sound card plays here: the audio driver SDL takes (SDL_AUDIODRIVER chooses, as
// for the program), the sound server that answers it, the buffer TUNEMILL asks the server
// for, and a short silent stream played through it.
HostCheck CheckSoundCard();
