#include "media/readingdictionary.h"

#include "media/reading.h"
#include "platform/wholefile.h"

#include <QFile>

#include <algorithm>

// The bundled dictionary is a resource of this static library; the resource
// has to be registered explicitly or the linker drops it.
static void initSpeechResources() {
    Q_INIT_RESOURCE(speech);
}

namespace k73 {

namespace {

// A field as the file holds it: a backslash, a TAB and the line ends are
// written as \\, \t, \r and \n, and a written form that starts with '#'
// (which would make its line a comment) starts with \#.
struct Escape {
    char16_t value;
    char16_t letter; // after the backslash
};
constexpr Escape kEscapes[] = {{u'\\', u'\\'}, {u'\t', u't'}, {u'\r', u'r'}, {u'\n', u'n'}, {u'#', u'#'}};

QString escapeField(const QString &s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const auto e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                    [c](const Escape &x) { return c == QChar(x.value); });
        // '#' only matters at the start of a line.
        if (e != std::end(kEscapes) && (e->value != u'#' || i == 0))
            out += QLatin1Char('\\') + QChar(e->letter);
        else
            out += c;
    }
    return out;
}

// The value of a field read from the file: TABs and line ends standing in it
// as they are belong to the file format and are dropped; the escapes above
// are undone; any other backslash stays as it is.
QString unescapeField(const QString &raw) {
    QString s = raw;
    s.remove(QLatin1Char('\t'));
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    s = s.trimmed();
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const auto e =
            c != QLatin1Char('\\') || i + 1 == s.size()
                ? std::end(kEscapes)
                : std::find_if(std::begin(kEscapes), std::end(kEscapes),
                               [next = s.at(i + 1)](const Escape &x) { return next == QChar(x.letter); });
        if (e == std::end(kEscapes)) {
            out += c;
            continue;
        }
        out += QChar(e->value);
        ++i;
    }
    return out.trimmed();
}

} // namespace

ReadingDictionary::ReadingDictionary(QList<ReadingEntry> entries) : entries_(std::move(entries)) {
    // A written form given twice keeps the reading of its later entry.
    QHash<QString, QString> bySurface;
    QStringList order;
    for (const ReadingEntry &e : entries_) {
        const QString key = e.surface.normalized(QString::NormalizationForm_KC).trimmed();
        if (key.isEmpty() || e.reading.isEmpty())
            continue;
        if (!bySurface.contains(key))
            order << key;
        bySurface.insert(key, hiraganaToKatakana(e.reading));
    }
    for (const QString &key : order)
        index_[key.at(0)].append(Key{key, bySurface.value(key)});
    for (auto it = index_.begin(); it != index_.end(); ++it)
        std::stable_sort(it->begin(), it->end(),
                         [](const Key &a, const Key &b) { return a.surface.size() > b.surface.size(); });
}

ReadingDictionary::Match ReadingDictionary::matchAt(const QString &text, qsizetype pos) const {
    if (pos < 0 || pos >= text.size())
        return {};
    const auto it = index_.constFind(text.at(pos));
    if (it == index_.constEnd())
        return {};
    const QStringView rest = QStringView(text).mid(pos);
    for (const Key &k : *it) {
        if (rest.startsWith(k.surface))
            return Match{k.surface.size(), k.reading};
    }
    return {};
}

ReadingDictionary ReadingDictionary::parse(const QByteArray &utf8, QList<int> *badLines) {
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<ReadingEntry> entries;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString surface = tab < 0 ? QString() : unescapeField(line.left(tab));
        const QString reading = tab < 0 ? QString() : unescapeField(line.mid(tab + 1));
        if (surface.isEmpty() || reading.isEmpty()) {
            if (badLines)
                badLines->append(i + 1);
            continue;
        }
        entries.append(ReadingEntry{surface, reading});
    }
    return ReadingDictionary(std::move(entries));
}

QByteArray ReadingDictionary::serialize() const {
    QString out = QStringLiteral("# 読みの辞書: 表記<TAB>読み（カタカナ）\n");
    for (const ReadingEntry &e : entries_) {
        const QString surface = e.surface.trimmed();
        const QString reading = e.reading.trimmed();
        if (surface.isEmpty() || reading.isEmpty())
            continue;
        out += escapeField(surface) + QLatin1Char('\t') + escapeField(reading) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

bool ReadingDictionary::load(const QString &path, ReadingDictionary &out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out = ReadingDictionary();
        return false;
    }
    out = parse(f.readAll());
    return true;
}

bool ReadingDictionary::save(const QString &path, QString *why) const {
    // The old dictionary stays until the new one is complete.
    const WholeFileResult written = writeWholeFile(path, serialize());
    if (!written) {
        if (why)
            *why = written.describe(path);
        return false;
    }
    return true;
}

ReadingDictionary ReadingDictionary::bundled() {
    initSpeechResources();
    ReadingDictionary d;
    load(QStringLiteral(":/k73/speech/yomi.txt"), d);
    return d;
}

} // namespace k73
