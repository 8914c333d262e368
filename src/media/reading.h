#pragma once
// Spoken readings of Japanese text for the speech engine.
//
// espeak-ng's Japanese voice pronounces kana only (a kanji comes out as
// "Chinese letter"), so every line is first turned into its reading:
//   1. the text is NFKC-normalised (full-width digits and letters become ASCII,
//      half-width katakana become full-width);
//   2. entries of the user's reading dictionary are matched, longest first, and
//      their spans keep the dictionary's reading;
//   3. runs of digits and of Latin letters get their Japanese reading
//      (123 -> ヒャクニジュウサン, JR -> ジェーアール);
//   4. MeCab analyses the rest, with the spans above fixed as single tokens so
//      that the words around them are still analysed in context; each word is
//      read by its pronunciation feature (は as a particle -> ワ, 方 -> ホー);
//      words MeCab does not know keep their own kana;
//   5. punctuation becomes pauses: 、 for a short one, 。 for the end of a
//      sentence, ？ for a question; white space becomes a word gap ' '.
// speakableText() then reduces a reading to what espeak-ng is allowed to see.

#include "media/readingdictionary.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

struct mecab_model_t;
struct mecab_t;

namespace k73 {

struct MecabLibrary;

// Japanese reading of a number written with ASCII digits, optionally with
// thousands separators and a decimal part: "12" -> ジュウニ, "2026" ->
// ニセンニジュウロク, "1,200" -> センニヒャク, "1.5" -> イッテンゴ. Numbers with a
// leading zero ("012") and numbers of 17 digits or more are read digit by digit.
// Returns an empty string for text that is not such a number.
QString numberReading(QStringView number);

// Japanese name of a Latin letter (either case): A -> エー, J -> ジェー; empty for
// any other character.
QString letterReading(QChar letter);

// Hiragana turned into katakana; everything else unchanged.
QString hiraganaToKatakana(QStringView text);

// What espeak-ng receives for a reading: katakana and the long-vowel mark, small
// kana that espeak-ng cannot combine with the kana before them written full
// size, the pauses 、。？ as ASCII ", " ". " "? ", word gaps as one space; every
// other character is dropped.
QString speakableText(QStringView reading);

// True when text holds nothing but what speakableText() produces.
bool isSpeakableText(QStringView text);

// What Open JTalk is given for a line. Open JTalk reads kanji and gives the
// words their pitch accent itself, so the line stays as it is written except
// where the readings above decide: entries of the reading dictionary, numbers
// (with the counter after them) and Latin letters are replaced by their
// kana, exactly as the espeak-ng path reads them, and "行き" naming where the
// bus goes becomes ユキ. This function does without MeCab: "行き" is decided
// where the words around it make it plain (after a place, before the end, a
// pause or a particle: ユキ; after a particle or before a verb's ending: left
// as the verb), and left to Open JTalk otherwise.
QString jtalkTextWithoutAnalysis(const QString &text, const ReadingDictionary &dictionary);
// Whether the line holds a "行き" that only MeCab can decide.
bool jtalkTextNeedsAnalysis(const QString &text, const ReadingDictionary &dictionary);

// MeCab with the IPA dictionary (UTF-8). One analyser serves the whole program;
// MeCab's library is opened by the first open() that finds a dictionary.
class ReadingAnalyzer {
  public:
    // Where the UTF-8 IPA dictionary is looked for, in this order: the Debian
    // package's folder and the Debian alternatives link.
    static QStringList defaultDictionaryFolders();

    // The first folder that holds a MeCab dictionary's files, without loading
    // it; empty (and why, when given) when there is none.
    static QString findDictionaryFolder(QString *why = nullptr,
                                        const QStringList &folders = defaultDictionaryFolders());
    // The analyser on the first folder that holds a usable UTF-8 dictionary;
    // nullptr (and why, when given) when there is none.
    static std::unique_ptr<ReadingAnalyzer> open(QString *why = nullptr,
                                                 const QStringList &folders = defaultDictionaryFolders());
    ~ReadingAnalyzer();
    ReadingAnalyzer(const ReadingAnalyzer &) = delete;
    ReadingAnalyzer &operator=(const ReadingAnalyzer &) = delete;

    // The spoken reading of text (see the top of this file).
    QString reading(const QString &text, const ReadingDictionary &dictionary = {}) const;
    // What Open JTalk is given for text (see jtalkTextWithoutAnalysis()),
    // with every "行き" read as the espeak-ng path reads it: without MeCab
    // where the words around it make it plain, with it otherwise.
    QString jtalkText(const QString &text, const ReadingDictionary &dictionary = {}) const;
    // The same, every "行き" decided by MeCab (tests compare the two).
    QString jtalkTextAnalysed(const QString &text, const ReadingDictionary &dictionary = {}) const;

  private:
    ReadingAnalyzer(const MecabLibrary *mecab, mecab_model_t *model, mecab_t *tagger);
    QString analyse(const QString &text, const ReadingDictionary &dictionary, bool forJTalk) const;

    const MecabLibrary *mecab_ = nullptr;
    mecab_model_t *model_ = nullptr;
    mecab_t *tagger_ = nullptr;
};

} // namespace k73
