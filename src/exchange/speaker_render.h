#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sound/speaker_synth.h"

// The offline speaker: a note sequence played one slot per note from time 0 and rendered by
// the same synthesis the sound card hears.

// The slot lengths in synthesis time: the note editor's playback slot of 31 ms, and the
// recording's own 1/32 s.
constexpr SynthTime kUnitsPerSecond = kUnitsPerSample * kSynthRateHz;
constexpr SynthTime kPlaybackSlotUnits = kUnitsPerSecond * 31 / 1000;
constexpr SynthTime kRecordingSlotUnits = kUnitsPerSecond / 32;
static_assert(kPlaybackSlotUnits * 1000 == kUnitsPerSecond * 31);
static_assert(kRecordingSlotUnits * 32 == kUnitsPerSecond);

// The calls the playback makes: each slot's tone at its start (the synthesis, like the
// speaker, passes over a request of 18 Hz or less), the speaker off at the end of the last.
std::vector<SpeakerEvent> SlotEvents(std::span<const uint8_t> notes, SynthTime slot_units);

// Samples at rate_hz for `notes`, slot 0 at the first sample, as long as the music: handed to
// `sink` block by block (false from it stops the render). `progress` hears the fraction done
// after each block. False if the sink or the rate conversion failed.
bool RenderNotes(std::span<const uint8_t> notes, SynthTime slot_units, int rate_hz,
                 const std::function<bool(std::span<const float>)>& sink,
                 const std::function<void(double done)>& progress = {});

// How many samples RenderNotes gives.
int64_t RenderedLength(size_t note_count, SynthTime slot_units, int rate_hz);
