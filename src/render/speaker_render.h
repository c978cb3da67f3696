#pragma once

// render/: the offline speaker, a note file as the sound card would play it, and sound files.
// It may include platform/, shell/, sound/'s speaker model, libsndfile and its POSIX file calls.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "shell/slot_length.h"
#include "sound/speaker_synth.h"

// The offline speaker: a note sequence played one slot per note from time 0 and rendered by
// the same synthesis the sound card hears, at the file's own rate.

// A slot (shell/slot_length.h: the playback's 31 ms or the recording's 1/32 s) is not a whole
// number of samples at every rate, so slot k starts at k x the length, rounded down to the
// synthesis unit: no rounding adds up.

// The calls the playback makes: each slot's tone at its start (the synthesis, like the
// speaker, passes over a request of 18 Hz or less), the speaker off at the end of the last;
// in the units of `rate`.
std::vector<SpeakerEvent> SlotEvents(std::span<const uint8_t> notes, SlotLength slot,
                                     const SynthRate& rate);

// Samples at rate_hz for `notes`, slot 0 at the first sample, as long as the music: handed to
// `sink` block by block (false from it stops the render). `progress` hears the fraction done
// after each block. False if the sink failed.
bool RenderNotes(std::span<const uint8_t> notes, SlotLength slot, int rate_hz,
                 const std::function<bool(std::span<const float>)>& sink,
                 const std::function<void(double done)>& progress = {});

// How many samples RenderNotes gives: the music's length, rounded to the nearest sample.
int64_t RenderedLength(size_t note_count, SlotLength slot, int rate_hz);
