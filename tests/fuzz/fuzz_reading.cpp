// The reading path of the speech engine with a user's reading dictionary, on
// any bytes: the bytes before the first NUL are the dictionary file, the
// bytes after it the text to read. Without a NUL the whole input is the
// dictionary and the text is its written forms joined by "、".
//
// Properties:
//  - a dictionary saved and read again has the same entries;
//  - what the speech engine is handed (speakableText of the reading) holds
//    only what it may see;
//  - a text that is exactly one entry's written form reads as that entry's
//    reading (the last one given for that form).

#include "fuzzcheck.h"

#include "media/reading.h"
#include "media/readingdictionary.h"

#include <memory>

using namespace k73;

namespace {

std::unique_ptr<ReadingAnalyzer> analyzer;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    QString why;
    analyzer = ReadingAnalyzer::open(&why);
    if (!analyzer)
        k73::fuzz::propertyFailed("ReadingAnalyzer::open", qPrintable(why), __FILE__, __LINE__);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = k73::fuzz::bytesOf(data, size);
    const qsizetype nul = input.indexOf('\0');
    const QByteArray file = nul < 0 ? input : input.left(nul);

    const ReadingDictionary dictionary = ReadingDictionary::parse(file);
    K73_FUZZ_CHECK(ReadingDictionary::parse(dictionary.serialize()).entries() == dictionary.entries(),
                   "a dictionary saved and read again has the same entries");

    QString text;
    if (nul >= 0) {
        text = QString::fromUtf8(input.mid(nul + 1));
    } else {
        QStringList forms;
        for (const ReadingEntry &e : dictionary.entries())
            forms << e.surface;
        text = forms.join(QStringLiteral("、"));
    }
    const QString reading = analyzer->reading(text, dictionary);
    K73_FUZZ_CHECK(isSpeakableText(speakableText(reading)), "the speech engine gets only what it may see");

    if (!dictionary.entries().isEmpty()) {
        const QString key =
            dictionary.entries().front().surface.normalized(QString::NormalizationForm_KC).trimmed();
        QString expected;
        for (const ReadingEntry &e : dictionary.entries())
            if (e.surface.normalized(QString::NormalizationForm_KC).trimmed() == key)
                expected = e.reading;
        // Longer forms are not matched as a whole (see fixedSpans).
        if (!key.isEmpty() && key.size() <= 64)
            K73_FUZZ_CHECK(analyzer->reading(key, dictionary) == hiraganaToKatakana(expected),
                           "a written form alone reads as its entry");
    }
    return 0;
}
