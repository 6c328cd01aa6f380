// Made by tools/make_sound.py together with res/sound/testsound.mp3; do
// not edit. The file carries the loop between a lead-in and a run-out cut
// from its other end, so a decoder's delay or padding never reaches the
// join: players start at SOUND_LOOP_START and loop over SOUND_LOOP_SAMPLES
// from there, a start where the two coded copies of the join agree best.
#pragma once

namespace korvanix::res {

inline constexpr const char* SOUND_FILE_NAME = "testsound.mp3";
inline constexpr int SOUND_RATE = 22050;
// Every sample encoded: the loop, its lead-in and its run-out.
inline constexpr int SOUND_FILE_SAMPLES = 538020;
inline constexpr int SOUND_LOOP_START = 4371;
inline constexpr int SOUND_LOOP_SAMPLES = 529200;

}  // namespace korvanix::res
