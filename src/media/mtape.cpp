/*
 * Turns a route's announcement text into a table and keeps the program's one tape, the table plus
 * a position in it. Bytes are decoded, cut into lines and fields, and grouped into records. The
 * readTapeFile functions stop there and hand the result to their caller, while LoadTapeData and
 * LoadTapeBytes pass it on to applyTape, which replaces the tape and sets the speech group. The
 * accessors read that same state with entry numbers starting at 1.
 */
#include "media/mtape.h"

#include "media/speechstate.h"
#include "platform/cp932.h"
#include "platform/filecase.h"
#include "platform/folders.h"
#include "platform/resourcelib.h"

#include <QFile>
#include <QFileInfo>

namespace k73 {
namespace {

TapeState &state() {
    return tapeState();
}

std::function<void(bool)> &groupSwitch() {
    static std::function<void(bool)> s;
    return s;
}

void switchGroup(bool on) {
    // Calling an empty std::function throws, so with no switch installed the load simply goes on.
    if (groupSwitch())
        groupSwitch()(on);
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The lines of text: CR LF, LF or CR end a line; a line end at the very end
// does not start another line.
QStringList splitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is taken as one line end; otherwise its LF would add an empty line and shift the
        // entry numbers.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // After a final line end start equals the size: "a\n" gives one line, "a\n\n" gives "a" and an
    // empty one.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// The fields of one non-blank line.
QStringList splitFields(const QString &line) {
    QStringList fields;
    qsizetype pos = 0;
    const qsizetype len = line.size();
    // A comma sends the loop round even at the end of the line, so "a,1," gives three fields, the
    // last one empty.
    for (;;) {
        while (pos < len && isBlank(line[pos]))
            ++pos;
        QString field;
        if (pos < len && line[pos] == QLatin1Char('"')) {
            ++pos;
            while (pos < len) {
                if (line[pos] == QLatin1Char('"')) {
                    if (pos + 1 < len && line[pos + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos++];
            }
            // Whatever stands between the closing quote and the comma is ignored.
            while (pos < len && line[pos] != QLatin1Char(','))
                ++pos;
        } else {
            qsizetype end = pos;
            while (end < len && line[end] != QLatin1Char(','))
                ++end;
            field = line.mid(pos, end - pos);
            // Only unquoted fields are trimmed here; blanks inside quotes belong to the text.
            while (!field.isEmpty() && isBlank(field.back()))
                field.chop(1);
            pos = end;
        }
        fields.append(field);
        if (pos < len && line[pos] == QLatin1Char(',')) {
            ++pos;
            continue;
        }
        return fields;
    }
}

// A 16-bit decimal number field; an empty field is 0.
std::optional<int16_t> readNumber(const QString &field) {
    const QString t = field.trimmed();
    if (t.isEmpty())
        return int16_t{0};
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // A sign counts only in front of something else: "-5" passes, "-" alone and "1-2" fail.
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-')) && t.size() > 1;
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    // toInt works in 32 bits, so 40000 converts but is refused here rather than wrapped by the
    // cast below.
    if (!ok || v < INT16_MIN || v > INT16_MAX)
        return std::nullopt;
    return static_cast<int16_t>(v);
}

} // namespace

const AnnouncementTable &announcementTable() {
    return state().table;
}

std::optional<AnnouncementTable> parseTapeText(const QString &text) {
    const QStringList lines = splitLines(text);
    AnnouncementTable records;
    QStringList pending; // fields of the record being read
    bool anyField = false;
    for (const QString &line : lines) {
        bool blank = true;
        for (QChar c : line)
            blank = blank && isBlank(c);
        if (blank) {
            if (pending.isEmpty())
                records.emplace_back();
            continue;
        }
        anyField = true;
        // pending outlives the line: "A,1" followed by a line "0" makes one record out of two
        // lines, and the resize at the end adds an empty entry for the second.
        for (const QString &field : splitFields(line)) {
            pending.append(field);
            if (pending.size() < 3)
                continue;
            const auto step = readNumber(pending[1]);
            const auto sound = readNumber(pending[2]);
            if (!step || !sound)
                return std::nullopt;
            records.push_back(TapeLine{pending[0], *step, *sound});
            pending.clear();
        }
    }
    // The line "a,1,1,b,0,0" alone gives two records for one line and fails; without this test the
    // resize would silently drop the second.
    if (!anyField || !pending.isEmpty() || records.size() > static_cast<size_t>(lines.size()))
        return std::nullopt;
    // One entry per line; lines that held no record of their own stay empty.
    records.resize(static_cast<size_t>(lines.size()));
    return records;
}

QString TapeFilePath(const QString &folder, const QString &route) {
    return FolderWithSeparator(folder) + route + QStringLiteral("tp.csv");
}

namespace {

// What a load does once the file has been read (or not). Whatever the file
// holds, the previous route's announcements are gone: a failed load leaves an
// empty table at position 0.
bool applyTape(std::optional<AnnouncementTable> parsed) {
    // Table and position are replaced before the switch is called, so a callback that reads the
    // tape finds the new state.
    state().table.clear();
    state().pos = 0;
    if (!parsed) {
        switchGroup(false);
        return false;
    }
    state().table = std::move(*parsed);
    // Without speech the load still succeeds, and the group is left as it was.
    if (SpeechAvailable == -1)
        switchGroup(true);
    return true;
}

} // namespace

TapeFileStatus readTapeFile(const QString &folder, const QString &route, AnnouncementTable *table) {
    return readTapeFileAt(TapeFilePath(folder, route), table);
}

TapeFileStatus readTapeFileAt(const QString &filePath, AnnouncementTable *table) {
    if (GetOsInfo() == QStringLiteral("Windows Vista"))
        return TapeFileStatus::NotRead;

    const QString path = resolveFileCase(filePath);
    std::optional<AnnouncementTable> parsed;
    if (FileExists(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // readAll has no way to report an error itself, so the file is asked; a partly read
            // file must not pass as a shorter table.
            if (file.error() == QFileDevice::NoError)
                parsed = parseTapeText(fromCp932(bytes));
        }
    }
    if (!parsed)
        return TapeFileStatus::Failed;
    // The caller's table is written only on success; a null pointer just checks whether the file
    // loads.
    if (table)
        *table = std::move(*parsed);
    return TapeFileStatus::Loaded;
}

void LoadTapeData(const QString &folder, const QString &route) {
    AnnouncementTable table;
    switch (readTapeFile(folder, route, &table)) {
    // Returning without applyTape keeps the table, the position and the speech group unchanged.
    case TapeFileStatus::NotRead: return;
    case TapeFileStatus::Failed: applyTape(std::nullopt); return;
    case TapeFileStatus::Loaded: applyTape(std::move(table)); return;
    }
}

bool LoadTapeBytes(const QByteArray &bytes) {
    return applyTape(parseTapeText(fromCp932(bytes)));
}

int32_t GetTapeCount() {
    return static_cast<int32_t>(state().table.size());
}

int32_t GetTapePos() {
    return state().pos;
}

void SetTapePos(int32_t n) {
    state().pos = n;
}

namespace {
// Finds an entry by its number, counted from 1, or gives null. The pointer leads into the table
// and must not be kept across a load.
const TapeLine *entry(int32_t n) {
    const AnnouncementTable &t = state().table;
    // Zero has to be caught by the first test: it would pass the second and index before the first
    // entry.
    if (n < 1 || static_cast<size_t>(n) > t.size())
        return nullptr;
    return &t[static_cast<size_t>(n - 1)];
}
} // namespace

int16_t GetTapeSoundFlag(int32_t n) {
    const TapeLine *e = entry(n);
    return e ? e->SoundFlag : int16_t{0};
}

int16_t GetTapeStepFlag(int32_t n) {
    const TapeLine *e = entry(n);
    return e ? e->StepFlag : int16_t{0};
}

QString GetTapeLine(int32_t n) {
    const TapeLine *e = entry(n);
    return e ? e->LineText : QString();
}

int16_t FileExists(const QString &path) {
    if (path.isEmpty())
        return 0;
    return QFileInfo(path).isFile() ? int16_t{-1} : int16_t{0};
}

// Installing a switch does not call it; it first hears of the group at the next load that sets it.
void setTapeGroupSwitch(std::function<void(bool on)> onSwitch) {
    groupSwitch() = std::move(onSwitch);
}

TapeState &tapeState() {
    // Built on the first call with an empty table at position 0, and shared by reference from then
    // on.
    static TapeState s;
    return s;
}

} // namespace k73
