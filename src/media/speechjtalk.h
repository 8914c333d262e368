#pragma once
// Open JTalk as the speech engine's synthesiser.
//
// Debian ships Open JTalk as a program only (open_jtalk), so every piece of a
// line is synthesised by a child process: started directly, never through a
// shell, with the text on its standard input and the WAV audio read from its
// standard output. The command line holds only the program's own options
// with values made here (numbers, the dictionary folder, the absolute path of
// a voice file), so no announcement text can add an option. A child that runs
// past its time limit is killed.
//
// open_jtalk reads one line of at most about a kilobyte; a longer text is
// cut at sentence ends (and, where a sentence is still too long, at pauses)
// into pieces that are synthesised one after the other, so that a long line
// starts playing once its first sentence is there.

#include "media/mixer.h"
#include "media/voicesettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace k73 {

// An installed HTS voice.
struct HtsVoice {
    QString path;  // absolute
    QString label; // the name the settings dialog shows, in Japanese
    bool operator==(const HtsVoice &) const = default;
};

// The seam in front of the child process: tests put a runner of their own
// here to see what the child would be given, or to make it fail.
class JTalkRunner {
  public:
    struct Request {
        QString program;
        QStringList arguments;
        QByteArray input; // standard input (UTF-8 text and a line end)
        int timeLimitMs = 0;
    };
    struct Result {
        bool ok = false;   // ran to its end with exit code 0
        int exitCode = -1; // -1 when it crashed, was killed or did not start
        QByteArray output; // standard output
        QByteArray errors; // standard error (its first kilobytes)
        QString why;       // what went wrong, for standard error
    };
    virtual ~JTalkRunner() = default;
    // Runs the program and waits for it, asking wanted() every few
    // milliseconds: once it says false the child is killed (why: "stopped").
    virtual Result run(const Request &request, const std::function<bool()> &wanted) = 0;
};

// Runs the child with QProcess; the default runner.
class ProcessJTalkRunner : public JTalkRunner {
  public:
    Result run(const Request &request, const std::function<bool()> &wanted) override;
};

// What Open JTalk needs on this machine.
struct JTalkSetup {
    QString program;    // absolute path of open_jtalk; empty when not installed
    QString dictionary; // its dictionary folder
    QList<HtsVoice> voices;

    bool usable() const { return !program.isEmpty() && !dictionary.isEmpty() && !voices.isEmpty(); }
    // The voice the settings name, else the first one; nullptr when there is none.
    const HtsVoice *voiceFor(const QString &path) const;
};

class JTalkSynth {
  public:
    // open_jtalk's output rate with the voices Debian ships (the rate of the
    // audio is read from each WAV all the same).
    static constexpr int kVoiceRate = 48000;
    // Longest piece handed to one child, in UTF-8 bytes (open_jtalk reads
    // one line into a buffer of 1024).
    static constexpr int kMaxPieceBytes = 900;

    // The folders searched for .htsvoice files: hts-voice in each standard
    // data folder (/usr/share/hts-voice, /usr/local/share/hts-voice,
    // ~/.local/share/hts-voice …) and the user's own voices folder.
    static QStringList defaultVoiceFolders();
    // Every .htsvoice file in folders and their subfolders, sorted by label
    // (a file found twice counts once).
    static QList<HtsVoice> findVoices(const QStringList &folders = defaultVoiceFolders());
    // The voice's Japanese name: "男性（NITECH ATR503 M001）" for the voice
    // Debian ships, "女性 メイ（普通）" for the MMDAgent voices, "声（NAME）" for
    // any other file.
    static QString voiceLabel(const QString &path);

    // The program on the search path and the dictionary of Debian's package;
    // why gets what is missing.
    static JTalkSetup findSetup(QString *why = nullptr);

    // Open JTalk's text cut into the pieces handed to one child each.
    static QStringList pieces(const QString &jtalkText);

    // The child's request for one piece with the settings' voice values.
    static JTalkRunner::Request request(const JTalkSetup &setup, const HtsVoice &voice,
                                        const VoiceSettings &settings, const QString &piece);

    // The time a child may take for a piece of text.
    static int timeLimitMs(const QString &piece);

    // The samples of a 16-bit PCM WAV file; false when it is not one or is
    // cut short.
    static bool parseWav(const QByteArray &wav, PcmBuffer &out);

    // Synthesises one piece. nullptr when the child fails (why: the reason);
    // an empty buffer when the piece has nothing Open JTalk can say.
    static std::shared_ptr<PcmBuffer> render(JTalkRunner &runner, const JTalkRunner::Request &request,
                                             const std::function<bool()> &wanted, QString *why);
};

} // namespace k73
