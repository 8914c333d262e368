/*
 * Plays sound files on named channels by driving the shared media device, with one alias per
 * channel. A name is first resolved to the file's real letter case and checked to exist, then the
 * path's ending picks the device kind. Playing and preloading share these steps, so a preload asks
 * for the same path and kind that a later play opens. Failures end in a silent return.
 */
#include "media/sndapi.h"

#include "media/decodecache.h"
#include "media/mediadevice.h"
#include "media/mixer.h"
#include "platform/filecase.h"
#include "platform/seam.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace k73 {

namespace {

bool fileExists(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The device kind chosen by the last three characters of the path, upper-cased
// and stripped of blanks.
std::optional<SoundKind> kindOfEnding(const QString &path) {
    // The cut comes before the trimming, so "a.mp3 " gives "P3 ", then "P3", and matches no kind.
    QString ending = path.right(3).toUpper();
    while (ending.startsWith(QLatin1Char(' ')))
        ending.remove(0, 1);
    while (ending.endsWith(QLatin1Char(' ')))
        ending.chop(1);
    if (ending == QLatin1String("WAV"))
        return SoundKind::Wave;
    if (ending == QLatin1String("MP3"))
        return SoundKind::Mpeg;
    if (ending == QLatin1String("MID"))
        return SoundKind::Midi;
    return std::nullopt;
}

} // namespace

QString ChannelAlias(const SoundChannel &channel) {
    // Without an application object the base name is empty, and the alias is the bare channel
    // name.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return QFileInfo(exe).completeBaseName() + channel;
}

void SndPlay(const QString &named, const SoundChannel &channel, int16_t sync, int16_t delay) {
    const QString path = resolveFileCase(named);
    if (!fileExists(path))
        return;
    MediaDevice &device = mediaDevice();
    const QString alias = ChannelAlias(channel);
    // Closed before the ending is checked, so a file of an unknown kind still silences the
    // channel.
    device.close(alias);
    const std::optional<SoundKind> kind = kindOfEnding(path);
    if (!kind)
        return;
    if (device.open(path, *kind, alias) != kMediaOk)
        return;
    if (sync != 0) {
        device.play(alias, true);
        // A negative delay would be an endless pause; treat it as none.
        seam().blockingWait(std::max<int>(delay, 0));
    } else {
        device.stop(alias);
        device.play(alias, false);
        seam().blockingWait(0); // give up the rest of the time slice
    }
}

void SndCloseAll() {
    MediaDevice &device = mediaDevice();
    for (const char *channel : kSoundChannels)
        device.close(ChannelAlias(QString::fromLatin1(channel)));
}

void SndPreload(const QString &named) {
    const QString path = resolveFileCase(named);
    if (!fileExists(path))
        return;
    const std::optional<SoundKind> kind = kindOfEnding(path);
    if (!kind || !mixer().hasDevice())
        return;
    // The cache gets the resolved path, so names differing only in letter case can share one
    // entry.
    soundCache().prefetch(path, *kind);
}

} // namespace k73
