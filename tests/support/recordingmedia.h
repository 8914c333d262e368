#pragma once
// A media device for tests: records every open and play instead of making a
// sound. While installed, SndPlay's commands land here.
//
//   RecordingMedia media;            // installs itself
//   ... SndPlay(file, "S2", 1, 0) ...
//   QCOMPARE(media.plays.last().path, file);

#include "media/mediadevice.h"

#include <QFileInfo>
#include <QHash>
#include <QList>

#include <functional>

namespace k73::test {

class RecordingMedia : public MediaDevice {
  public:
    struct Play {
        QString path;
        QString alias;
        bool wait = false;
    };
    RecordingMedia() { setMediaDevice(this); }
    ~RecordingMedia() override { setMediaDevice(nullptr); }

    int open(const QString &path, SoundKind, const QString &alias) override {
        opened.insert(alias, path);
        return 0;
    }
    int play(const QString &alias, bool wait) override {
        plays.append({opened.value(alias), alias, wait});
        if (onPlay)
            onPlay(plays.last());
        return 0;
    }
    int stop(const QString &) override { return 0; }
    int close(const QString &alias) override {
        opened.remove(alias);
        return 0;
    }

    // The channel of a recorded play: the alias less the model code.
    static QString channel(const Play &p) { return p.alias.right(2); }
    QStringList channels() const {
        QStringList out;
        for (const Play &p : plays)
            out << channel(p) + QLatin1Char(':') + QFileInfo(p.path).fileName();
        return out;
    }

    QHash<QString, QString> opened;
    QList<Play> plays;
    std::function<void(const Play &)> onPlay;
};

} // namespace k73::test
