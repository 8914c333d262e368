// The announcement file's reader on any bytes.
//
// Properties:
//  - a table that loads has one entry per line of the file (at least one);
//  - writing a loaded table out again (every text quoted, its quotes doubled)
//    and reading that gives the same table, also through code page 932;
//  - a load switches the speech group on exactly when the bytes are a table,
//    and off otherwise; a refused load leaves an empty table at position 0
//    (the previous route's announcements never play on the next).

#include "fuzzcheck.h"

#include "media/mtape.h"
#include "media/speechstate.h"
#include "platform/cp932.h"

using namespace k73;

namespace {

// Lines as the reader counts them: CR LF, LF or CR ends one; a line end at the
// very end starts no further line.
qsizetype lineCount(const QString &text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r')) {
            ++n;
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (text[i] == QLatin1Char('\n')) {
            ++n;
        }
    }
    const bool openLast =
        !text.isEmpty() && text.back() != QLatin1Char('\r') && text.back() != QLatin1Char('\n');
    return n + (openLast ? 1 : 0);
}

QString writeOut(const AnnouncementTable &table) {
    QString out;
    for (const TapeLine &line : table) {
        QString text = line.LineText;
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        out +=
            QLatin1Char('"') + text + QStringLiteral("\",%1,%2\r\n").arg(line.StepFlag).arg(line.SoundFlag);
    }
    return out;
}

int switchedOn = 0;
int switchedOff = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    SpeechAvailable = -1;
    setTapeGroupSwitch([](bool on) { ++(on ? switchedOn : switchedOff); });
    if (!LoadTapeBytes(toCp932(QStringLiteral("\"前の系統です。\",1,0\r\n次は、終点です。,0,2\r\n"))))
        k73::fuzz::propertyFailed("LoadTapeBytes", "the starting table loads", __FILE__, __LINE__);
    SetTapePos(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);
    const QString text = fromCp932(bytes);
    const std::optional<AnnouncementTable> table = parseTapeText(text);
    if (table) {
        K73_FUZZ_CHECK(!table->empty(), "a loaded table has an entry");
        K73_FUZZ_CHECK(static_cast<qsizetype>(table->size()) == lineCount(text), "one entry per line");
        const QString again = writeOut(*table);
        K73_FUZZ_CHECK(parseTapeText(again) == table, "a table written out reads back the same");
        K73_FUZZ_CHECK(parseTapeText(fromCp932(toCp932(again))) == table,
                       "a table written out in code page 932 reads back the same");
    }

    const int on = switchedOn;
    const int off = switchedOff;
    const bool loaded = LoadTapeBytes(bytes);
    K73_FUZZ_CHECK(loaded == table.has_value(), "a load succeeds exactly for a table");
    if (loaded) {
        K73_FUZZ_CHECK(announcementTable() == *table, "a load holds the table read");
        K73_FUZZ_CHECK(GetTapeCount() == static_cast<int32_t>(table->size()), "TapeCount is the entries");
        K73_FUZZ_CHECK(GetTapePos() == 0, "a load leaves the tape before the first entry");
        K73_FUZZ_CHECK(switchedOn == on + 1 && switchedOff == off, "a load switches the group on");
        for (int32_t n : {0, GetTapeCount() + 1})
            K73_FUZZ_CHECK(GetTapeSoundFlag(n) == 0 && GetTapeStepFlag(n) == 0 && GetTapeLine(n).isEmpty(),
                           "entries outside the table are empty");
        // Some position on the tape, as the tape buttons leave it.
        SetTapePos(static_cast<int32_t>(size % (table->size() + 1)));
    } else {
        K73_FUZZ_CHECK(GetTapeCount() == 0 && GetTapePos() == 0, "a refused load leaves an empty tape at 0");
        K73_FUZZ_CHECK(switchedOff == off + 1 && switchedOn == on, "a refused load switches the group off");
    }
    return 0;
}
