// The audio engine under the music player: it decodes tracker modules and plays them.
//
// It mixes on an audio thread of its own, so a song keeps sounding while the game waits for
// input. One backend per home (audio_openmpt.cpp, audio_web.cpp) and a silent one where no
// decoder is built. Only sound/ includes this file.
#pragma once

namespace audio {

struct song;    // a loaded module; owned by the engine, never freed
struct sample;  // a loaded sound effect; nothing in the game loads one yet

// Starts the engine at the given mixing rate (frames per second) with room for `channels`
// voices; `flags` is reserved and 0. False only when the audio system cannot start at all, which
// is known without waiting for any sound server, and then said in one line on standard error. When no driver or no output device starts
// after all, or there is no thread or memory for the music, the engine runs silent and says
// true. It never waits for the sound system itself: that starts in the background.
bool start(int rate, int channels, unsigned flags);

// The song in the file, or nullptr when the file is missing, unreadable or no module.
song* load_song(const char* path);

// Stereo separation in percent: 100 as composed, 0 a mono mix. Does nothing on nullptr.
void set_separation(song* s, int percent);

// Starts the song from its beginning and loops it at its end until it is stopped; stop silences
// it. Both do nothing on nullptr.
void play(song* s);
void stop(song* s);

// Stops the engine for good, from the one thread that ends the process: waits for a decoding
// in progress, stops the audio thread and closes the output. True when that is done: no thread
// of the engine or of its libraries runs any more, so the process can end and destroy what it
// likes. False when they have not stopped after `wait_ms` milliseconds: the audio thread may be
// stuck inside a driver, and the process must end without destroying anything (_exit). Every
// request after it does nothing.
bool quit(int wait_ms);

// A sample on a free voice (`voice` -1), and silencing the sample voices (`voice` -3: all).
// Both do nothing on nullptr or with nothing playing.
void play_sample(int voice, sample* s);
void stop_samples(int voice);

}  // namespace audio
