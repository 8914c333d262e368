#pragma once
// A seam for tests: dialogs are answered from queues set beforehand, every
// request is recorded, and the clock only moves when the test (or a blocking
// wait) moves it.
//
//   ScriptedSeam seam;            // installs itself, uninstalls on destruction
//   seam.nextAnswers << k73::MsgAnswer::No;
//   ...
//   QCOMPARE(seam.messages.last().text, "…");

#include "platform/seam.h"
#include "support/fixturefiles.h"

#include <QList>
#include <QQueue>

#include <functional>

namespace k73::test {

class ScriptedSeam : public Seam {
  public:
    ScriptedSeam();
    ~ScriptedSeam() override;

    struct Message {
        QString text;
        QString title; // as shown: the application title when the request had none
        MsgButtons buttons;
        MsgIcon icon;
    };

    // ---- answers ----
    QQueue<MsgAnswer> nextAnswers;        // default: Ok / Yes for the first button
    QQueue<QString> nextFiles;            // default: cancelled ("")
    QQueue<QString> nextFolders;          // default: cancelled
    QQueue<int32_t> nextColors;           // default: cancelled
    QQueue<QDate> nextDates;              // default: cancelled
    QQueue<DigitFormat> nextDigitFormats; // default: cancelled (returns 0)
    // The program's own modal dialogs: each answer is called with the dialog
    // in place of running it and returns the dialog's result; by default the
    // dialog is closed unchanged (QDialog::Rejected).
    QQueue<std::function<int(QDialog *)>> nextModalDialogs;

    // ---- records ----
    QList<Message> messages;
    QList<QList<FileFilter>> fileFilters;
    QStringList fileTitles;
    QStringList folderPrompts;
    QStringList versionTexts;
    QStringList modalDialogs; // window titles, in the order opened
    QStringList openedFolders;
    QList<QImage> clipboard;
    QList<int> waits;
    int digitDialogs = 0;
    int16_t lastDigitKeta = 0;
    int doEventsCalls = 0;

    // ---- clock ----
    QDateTime clock = QDateTime(QDate(2026, 12, 18), QTime(9, 0, 0));
    qint64 monotonic = 0;
    void advance(qint64 ms);
    // When true, blockingWait also sleeps for real (for tests that play sound).
    bool realWaits = false;
    // When true, doEvents runs the real event loop once.
    bool runEvents = true;
    QString os = QStringLiteral("Debian GNU/Linux 12 (bookworm)");

    MsgAnswer messageBox(QWidget *owner, const MessageRequest &request) override;
    QString fileDialog(QWidget *owner, const QList<FileFilter> &filters, const QString &title) override;
    QString folderDialog(QWidget *owner, const QString &prompt) override;
    // Answered from nextFiles too; the title is recorded in fileTitles.
    QString saveFileDialog(QWidget *owner, const QList<FileFilter> &filters, const QString &title,
                           const QString &suggested) override;
    bool chooseColor(QWidget *owner, int32_t &color, CustomColors &custom) override;
    bool dateDialog(QWidget *owner, DlgDate &date) override;
    int32_t digitDialog(QWidget *owner, int16_t keta, DigitFormat &format) override;
    void versionBox(QWidget *owner, const QString &text) override;
    int modalDialog(QDialog *dialog) override;
    QDateTime now() override;
    qint64 monotonicMs() override;
    bool monotonicIsReal() override { return false; }
    void blockingWait(int ms) override;
    void doEvents() override;
    bool openFolder(const QString &path) override;
    void setClipboardImage(const QImage &image) override;
    QString osName() override;
};

} // namespace k73::test
