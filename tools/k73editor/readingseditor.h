#pragma once
// The per-user reading dictionary that K73's speech reads (yomi.txt in K73's
// per-user folder): stop names with the kana they are spoken as.

#include "media/readingdictionary.h"

#include <QWidget>

class QTableWidget;
class QPushButton;
class QLabel;

namespace k73editor {

class ReadingsEditor : public QWidget {
    Q_OBJECT
  public:
    explicit ReadingsEditor(QWidget *parent = nullptr);
    ~ReadingsEditor() override;

    // The dictionary file edited (K73's per-user yomi.txt unless set).
    QString path() const { return path_; }
    void setPath(const QString &path);
    // Reads the file (or, when it does not exist yet, the bundled dictionary).
    void reload();
    // Writes the file; false with *why when it cannot.
    bool save(QString *why);

    k73::ReadingDictionary dictionary() const;
    void setDictionary(const k73::ReadingDictionary &dictionary);
    // Adds entries (a written form already there takes the new reading).
    void merge(const QList<k73::ReadingEntry> &entries);
    bool isModified() const { return modified_; }

    QTableWidget *table() const { return table_; }
    QPushButton *listenButton() const { return listen_; }

  signals:
    void listenRequested(const QString &text);

  private:
    QString path_;
    QTableWidget *table_;
    QLabel *where_;
    QPushButton *add_, *delete_, *listen_;
    bool modified_ = false;
    bool filling_ = false;
};

} // namespace k73editor
