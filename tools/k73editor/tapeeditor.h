#pragma once
// The announcement file of a route (NTp.csv): its lines with their step and
// sound flags, added, deleted and moved; saved in code page 932 with CR LF,
// as the program reads it. A line that cannot be saved as it stands is named.

#include "media/mtape.h"

#include <QWidget>

class QTableWidget;
class QListWidget;
class QPushButton;

namespace k73editor {

class TapeEditor : public QWidget {
    Q_OBJECT
  public:
    explicit TapeEditor(QWidget *parent = nullptr);
    ~TapeEditor() override;

    void setLines(const k73::AnnouncementTable &lines);
    k73::AnnouncementTable lines() const;
    // The file's bytes; nothing, with *why, when a line cannot be written.
    std::optional<QByteArray> encode(QString *why) const;
    // Problems of the lines as they stand, one text each (Japanese).
    QStringList problems() const;
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    QTableWidget *table() const { return table_; }
    QPushButton *addButton() const { return add_; }
    QPushButton *deleteButton() const { return delete_; }
    QPushButton *upButton() const { return up_; }
    QPushButton *downButton() const { return down_; }
    QPushButton *listenButton() const { return listen_; }

  signals:
    void changed();
    // "試聴": speak this text.
    void listenRequested(const QString &text);

  private:
    void addLine();
    void deleteLine();
    void moveLine(int by);
    void refreshProblems();

    QTableWidget *table_;
    QListWidget *problems_;
    QPushButton *add_, *delete_, *up_, *down_, *listen_;
    bool modified_ = false;
    bool filling_ = false;
};

// A line of an announcement file for one entry ("text",step,sound), without
// its line end; nothing when the text cannot be written in code page 932.
std::optional<QByteArray> encodeTapeLine(const k73::TapeLine &line);

} // namespace k73editor
