#pragma once
// The user's reading dictionary: written forms (stop names above all, which
// MeCab often misreads) with the reading to speak for them. Matched before
// MeCab runs, longest written form first; a matched span is spoken as its
// reading and not analysed again.
//
// File format (UTF-8, one entry per line):  written form <TAB> reading
// Blank lines and lines starting with '#' are skipped. Inside a field \\, \t,
// \r and \n stand for a backslash, a TAB and the line ends, and a leading \#
// for '#', so that every entry survives a save and a load. Readings are given in
// katakana (hiragana is accepted and read as katakana). When a written form
// occurs twice, the later line wins.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace k73 {

struct ReadingEntry {
    QString surface;
    QString reading;
    bool operator==(const ReadingEntry &) const = default;
};

class ReadingDictionary {
  public:
    ReadingDictionary() = default;
    explicit ReadingDictionary(QList<ReadingEntry> entries);

    // The entries as given (file or dialog order).
    const QList<ReadingEntry> &entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }
    bool operator==(const ReadingDictionary &other) const { return entries_ == other.entries_; }

    struct Match {
        qsizetype length = 0; // 0: no entry starts here
        QString reading;      // katakana
    };
    // The longest entry whose (NFKC-normalised) written form starts at pos of
    // text, which must be NFKC-normalised too.
    Match matchAt(const QString &text, qsizetype pos) const;

    // Reads the file format above. Lines that are not entries (no TAB, an empty
    // side) are skipped and their 1-based numbers added to badLines.
    static ReadingDictionary parse(const QByteArray &utf8, QList<int> *badLines = nullptr);
    QByteArray serialize() const;

    // false (dictionary empty) when the file cannot be read.
    static bool load(const QString &path, ReadingDictionary &out);
    // Writes the whole file at once (a failed write leaves the old file).
    bool save(const QString &path, QString *why = nullptr) const;

    // The dictionary shipped with the program (readings of the sample routes'
    // stop names and common bus words).
    static ReadingDictionary bundled();

  private:
    struct Key {
        QString surface; // NFKC
        QString reading; // katakana
    };
    QList<ReadingEntry> entries_;
    // First character of the normalised written form -> entries starting with
    // it, longest first.
    QHash<QChar, QList<Key>> index_;
};

} // namespace k73
