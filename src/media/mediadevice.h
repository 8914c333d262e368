#pragma once
// The media command layer under the sound channels: sounds are opened by kind
// under an alias, played from the start with or without waiting, stopped and
// closed by that alias, much as a platform media command interface does it.
// Each command is a typed call, so no path or alias is ever parsed out of a
// command text.
//
// The program uses MixerMediaDevice (decoding through the sound cache, playing
// on the mixer's four channel voices). Tests install their own device with
// setMediaDevice() to record the commands.

#include "media/decode.h"
#include "media/mixer.h"

#include <QHash>
#include <QString>

namespace k73 {

class SoundCache;

// Reply codes. Only open's is looked at by the sound channels.
enum MediaReply : int {
    kMediaOk = 0,
    kMediaNoDevice = 1,     // no audio device could be opened
    kMediaCannotOpen = 2,   // missing, unreadable, damaged or of another kind
    kMediaAliasInUse = 3,   // open with an alias that is already open
    kMediaDeviceBusy = 4,   // every channel voice holds an open sound
    kMediaUnknownAlias = 5, // play, stop or close of an alias that is not open
};

class MediaDevice {
  public:
    virtual ~MediaDevice();
    virtual int open(const QString &path, SoundKind kind, const QString &alias) = 0;
    // Plays from the first frame; with wait, returns when the sound has ended.
    virtual int play(const QString &alias, bool wait) = 0;
    virtual int stop(const QString &alias) = 0;
    virtual int close(const QString &alias) = 0;
};

// The device in force (a MixerMediaDevice on mixer() and soundCache() unless a
// test installed another one).
MediaDevice &mediaDevice();
// Installs another device; nullptr goes back to the default. The caller keeps
// ownership.
void setMediaDevice(MediaDevice *device);

// Sounds on the voices S1 … S4 of a mixer. An open alias holds one voice until
// it is closed: the voice whose name ends the alias when that one is free,
// otherwise the first free one. A waiting play blocks for the sound's decoded
// length through seam().blockingWait(). Used from the GUI thread only.
class MixerMediaDevice : public MediaDevice {
  public:
    MixerMediaDevice(AudioMixer &mixer, SoundCache &cache);
    ~MixerMediaDevice() override;

    int open(const QString &path, SoundKind kind, const QString &alias) override;
    int play(const QString &alias, bool wait) override;
    int stop(const QString &alias) override;
    int close(const QString &alias) override;

    // The voice an open alias plays on (tests).
    bool voiceOf(const QString &alias, Voice &voice) const;

  private:
    struct OpenSound {
        Voice voice;
        std::shared_ptr<const PcmBuffer> buffer;
    };
    static QString key(const QString &alias) { return alias.toUpper(); }

    AudioMixer &mixer_;
    SoundCache &cache_;
    QHash<QString, OpenSound> open_;
};

} // namespace k73
