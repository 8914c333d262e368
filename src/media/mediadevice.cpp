/*
 * A table maps each open alias to one channel voice and its decoded buffer. open() picks the
 * voice, gets the buffer from the cache and adds the entry; the other commands look the alias up
 * and pass its voice to the mixer. Voices in use are worked out from the table each time, so
 * erasing an entry is what frees its voice.
 */
#include "media/mediadevice.h"

#include "media/decodecache.h"
#include "platform/seam.h"

#include <climits>

namespace k73 {

MediaDevice::~MediaDevice() = default;

namespace {
MediaDevice *g_installed = nullptr;

constexpr Voice kChannelVoices[] = {Voice::S1, Voice::S2, Voice::S3, Voice::S4};

QString voiceName(Voice v) {
    return QStringLiteral("S%1").arg(static_cast<int>(v) + 1);
}
} // namespace

MediaDevice &mediaDevice() {
    if (g_installed)
        return *g_installed;
    static MixerMediaDevice device(mixer(), soundCache());
    return device;
}

void setMediaDevice(MediaDevice *device) {
    g_installed = device;
}

MixerMediaDevice::MixerMediaDevice(AudioMixer &mixer, SoundCache &cache) : mixer_(mixer), cache_(cache) {}

MixerMediaDevice::~MixerMediaDevice() = default;

int MixerMediaDevice::open(const QString &path, SoundKind kind, const QString &alias) {
    if (!mixer_.hasDevice())
        return kMediaNoDevice;
    if (open_.contains(key(alias)))
        return kMediaAliasInUse;
    bool used[kVoiceCount] = {};
    for (const OpenSound &s : std::as_const(open_))
        used[static_cast<int>(s.voice)] = true;
    int chosen = -1;
    for (Voice v : kChannelVoices) {
        if (used[static_cast<int>(v)])
            continue;
        // A name match wins over an earlier free voice. With S1 taken, an alias ending in S3 first
        // notes S2 as the fallback, then settles on S3; if S3 is taken too, S2 stays.
        if (alias.endsWith(voiceName(v), Qt::CaseInsensitive)) {
            chosen = static_cast<int>(v);
            break;
        }
        if (chosen < 0)
            chosen = static_cast<int>(v);
    }
    if (chosen < 0)
        return kMediaDeviceBusy;
    std::shared_ptr<const PcmBuffer> buffer = cache_.get(path, kind);
    if (!buffer)
        return kMediaCannotOpen;
    // The voice is claimed only here, so a failed decode leaves nothing to undo.
    open_.insert(key(alias), OpenSound{static_cast<Voice>(chosen), std::move(buffer)});
    return kMediaOk;
}

int MixerMediaDevice::play(const QString &alias, bool wait) {
    const auto it = open_.constFind(key(alias));
    if (it == open_.constEnd())
        return kMediaUnknownAlias;
    // A copy, so the voice and buffer stay valid through the wait whatever happens to the table.
    const OpenSound sound = *it;
    mixer_.start(sound.voice, sound.buffer);
    if (wait) {
        // The sound plays out while the thread is held; a waiting play lasts
        // exactly the decoded length.
        seam().blockingWait(static_cast<int>(std::min<int64_t>(sound.buffer->durationMs(), INT_MAX)));
    }
    return kMediaOk;
}

int MixerMediaDevice::stop(const QString &alias) {
    const auto it = open_.constFind(key(alias));
    if (it == open_.constEnd())
        return kMediaUnknownAlias;
    mixer_.stop(it->voice);
    return kMediaOk;
}

int MixerMediaDevice::close(const QString &alias) {
    const auto it = open_.find(key(alias));
    if (it == open_.end())
        return kMediaUnknownAlias;
    // Stopped before the entry goes, so the voice is not left playing for the next alias that gets
    // it.
    mixer_.stop(it->voice);
    open_.erase(it);
    return kMediaOk;
}

bool MixerMediaDevice::voiceOf(const QString &alias, Voice &voice) const {
    const auto it = open_.constFind(key(alias));
    if (it == open_.constEnd())
        return false;
    voice = it->voice;
    return true;
}

} // namespace k73
