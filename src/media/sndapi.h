#pragma once
// mdlSndAPI: the four sound channels "S1" … "S4". Each channel holds at most
// one open sound, so a new sound on a channel cuts the previous one off, while
// sounds on different channels overlap. Nothing here shows a message or
// reports a failure: a sound that cannot be played is simply not heard.

#include <QString>

#include <array>
#include <cstdint>

namespace k73 {

// One of the channel names "S1", "S2", "S3", "S4".
using SoundChannel = QString;
inline constexpr std::array<const char *, 4> kSoundChannels = {"S1", "S2", "S3", "S4"};

// The name a channel's sound is known by to the media layer: the executable's
// base name followed directly by the channel name ("K73S1").
QString ChannelAlias(const SoundChannel &channel);

// Plays the sound file at path on channel (when no file has the exact name,
// the one whose name differs only in letter case). An empty path or a missing
// file does nothing at all (a sound still playing on the channel goes on).
// Otherwise the channel is closed, and a file ending in "wav", "mp3" or "mid"
// (any letter case) is opened and played from the start; any other ending
// leaves the channel closed. With sync nonzero the call returns when the sound
// has played to its end and delay milliseconds more have passed, letting no
// user input run meanwhile; otherwise it returns at once.
void SndPlay(const QString &path, const SoundChannel &channel, int16_t sync, int16_t delay);

// Closes all four channels (at program end): no sound of the program plays
// afterwards.
void SndCloseAll();

// Decodes a sound in the background so that its first SndPlay starts at once.
// Does nothing for an empty path, a missing file, an ending SndPlay would not
// play, or without an audio device.
void SndPreload(const QString &path);

} // namespace k73
