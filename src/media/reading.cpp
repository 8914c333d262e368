#include "media/reading.h"

#include "media/medialibraries.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace k73 {

namespace {

constexpr char16_t kLongVowel = u'ー';

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isHiragana(char16_t c) {
    return (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E;
}
// Katakana letters (ァ … ヺ) and the long-vowel mark.
bool isKatakana(char16_t c) {
    return (c >= 0x30A1 && c <= 0x30FA) || c == kLongVowel;
}

// ---- numbers -----------------------------------------------------------------

const std::array<const char16_t *, 10> kDigit = {u"ゼロ", u"イチ", u"ニ",   u"サン", u"ヨン",
                                                 u"ゴ",   u"ロク", u"ナナ", u"ハチ", u"キュウ"};

QString digitByDigit(QStringView digits) {
    QString out;
    for (QChar c : digits)
        if (isAsciiDigit(c))
            out += QString::fromUtf16(kDigit[c.unicode() - u'0']);
    return out;
}

// 1 … 9999; beforeUnit: a bare 1000 followed by マン, オク or チョウ is read イッセン.
QString groupReading(int g, bool beforeUnit) {
    QString out;
    const int th = g / 1000, hu = g / 100 % 10, te = g / 10 % 10, on = g % 10;
    if (th == 1)
        out += (beforeUnit && g == 1000) ? u"イッセン" : u"セン";
    else if (th == 3)
        out += u"サンゼン";
    else if (th == 8)
        out += u"ハッセン";
    else if (th > 0)
        out += QString::fromUtf16(kDigit[th]) + u"セン"_s;
    if (hu == 1)
        out += u"ヒャク";
    else if (hu == 3)
        out += u"サンビャク";
    else if (hu == 6)
        out += u"ロッピャク";
    else if (hu == 8)
        out += u"ハッピャク";
    else if (hu > 0)
        out += QString::fromUtf16(kDigit[hu]) + u"ヒャク"_s;
    if (te == 1)
        out += u"ジュウ";
    else if (te > 0)
        out += QString::fromUtf16(kDigit[te]) + u"ジュウ"_s;
    if (on > 0)
        out += QString::fromUtf16(kDigit[on]);
    return out;
}

// The final イチ, ハチ or ジュウ of a reading turns into a geminate before some
// sounds (イッチョウ, ハッテン, ジュッテン).
QString geminate(QString s) {
    if (s.endsWith(u"イチ"))
        s.replace(s.size() - 1, 1, QChar(u'ッ'));
    else if (s.endsWith(u"ハチ"))
        s.replace(s.size() - 1, 1, QChar(u'ッ'));
    else if (s.endsWith(u"ジュウ"))
        s.replace(s.size() - 1, 1, QChar(u'ッ'));
    return s;
}

QString integerReading(QStringView digits) {
    // Up to 16 digits: groups of four below 京.
    static const std::array<const char16_t *, 4> kUnit = {u"", u"マン", u"オク", u"チョウ"};
    quint64 v = 0;
    for (QChar c : digits)
        v = v * 10 + (c.unicode() - u'0');
    if (v == 0)
        return QString::fromUtf16(kDigit[0]);
    QString out;
    for (int u = 3; u >= 0; --u) {
        quint64 scale = 1;
        for (int i = 0; i < u; ++i)
            scale *= 10000;
        const int g = static_cast<int>(v / scale % 10000);
        if (g == 0)
            continue;
        QString part = groupReading(g, u > 0);
        if (u == 3)
            part = geminate(part);
        out += part + QString::fromUtf16(kUnit[u]);
    }
    return out;
}

const std::array<const char16_t *, 26> kLetter = {
    u"エー",   u"ビー",   u"シー", u"ディー", u"イー",       u"エフ",     u"ジー", u"エイチ", u"アイ",
    u"ジェー", u"ケー",   u"エル", u"エム",   u"エヌ",       u"オー",     u"ピー", u"キュー", u"アール",
    u"エス",   u"ティー", u"ユー", u"ブイ",   u"ダブリュー", u"エックス", u"ワイ", u"ゼット"};

// Small vowels that espeak-ng's Japanese voice pronounces only after certain
// kana (ティ, ファ, ウォ …); after any other kana they are spoken full size.
struct SmallVowel {
    char16_t small;
    char16_t full;
    const char16_t *after;
};
const std::array<SmallVowel, 5> kSmallVowels = {{
    {u'ァ', u'ア', u"カガクグサザタダツナハバパフマャヤラワヴ"},
    {u'ィ', u'イ', u"イウキギクグシジチヂツテデニヒビピフミリヰヴヸ"},
    {u'ゥ', u'ウ', u"ウクグスズツヅトドヌフブプムュユルヴ"},
    {u'ェ', u'エ', u"イウエクグケゲシジセゼチツテデネフヘベペメレヱヴヹ"},
    {u'ォ', u'オ', u"ウオクグコゴソゾツトドノフホボポモョヨロヲヴヺ"},
}};

// Pauses in a reading, weakest first.
enum class Pause { None, Comma, Question, Period };

Pause pauseOf(QChar c) {
    switch (c.unicode()) {
    case u'、':
    case u',':
    case u'，':
    case u':':
    case u';':
    case u'：':
    case u'；': return Pause::Comma;
    case u'？':
    case u'?': return Pause::Question;
    case u'。':
    case u'.':
    case u'．':
    case u'!':
    case u'！': return Pause::Period;
    default: return Pause::None;
    }
}

bool isGap(QChar c) {
    return c.isSpace() || c == u'・';
}

// Builds a reading: katakana with single pause marks and single word gaps.
class ReadingBuilder {
  public:
    void kana(const QString &k) {
        if (k.isEmpty())
            return;
        flush();
        out_ += k;
    }
    void pause(Pause p) {
        if (p > pending_)
            pending_ = p;
        gap_ = false;
    }
    void gap() {
        if (pending_ == Pause::None)
            gap_ = true;
    }
    QString finish() {
        if (!out_.isEmpty() && pending_ != Pause::None)
            out_ += mark(pending_);
        return out_;
    }

    // Reads text MeCab had no reading for, character by character.
    void plain(QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if ((isHiragana(c.unicode()) && c != u'ゝ' && c != u'ゞ') || isKatakana(c.unicode()))
                kana(hiraganaToKatakana(text.mid(i, 1)));
            else if (isAsciiDigit(c))
                kana(QString::fromUtf16(kDigit[c.unicode() - u'0']));
            else if (isAsciiLetter(c))
                kana(letterReading(c));
            else if (pauseOf(c) != Pause::None)
                pause(pauseOf(c));
            else if (isGap(c))
                gap();
            // Anything else (kanji MeCab does not know, symbols) has no reading.
        }
    }

  private:
    static QChar mark(Pause p) { return p == Pause::Comma ? u'、' : p == Pause::Question ? u'？' : u'。'; }
    void flush() {
        if (!out_.isEmpty()) {
            if (pending_ != Pause::None)
                out_ += mark(pending_);
            else if (gap_)
                out_ += u' ';
        }
        pending_ = Pause::None;
        gap_ = false;
    }
    QString out_;
    Pause pending_ = Pause::None;
    bool gap_ = false;
};

// A part of the text whose reading is known before MeCab runs.
struct FixedSpan {
    qsizetype begin = 0; // UTF-16 positions in the normalised text
    qsizetype end = 0;
    QString reading;
    bool fromDictionary = false;
    size_t byteBegin = 0; // the same in UTF-8 bytes
    size_t byteEnd = 0;
    bool spoken = false;
};

// Length of the number starting at pos: digits, thousands groups ",ddd" and a
// decimal part ".d…".
qsizetype numberLength(const QString &s, qsizetype pos) {
    qsizetype i = pos;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    auto digitsAt = [&](qsizetype from, qsizetype n) {
        for (qsizetype k = 0; k < n; ++k)
            if (from + k >= s.size() || !isAsciiDigit(s[from + k]))
                return false;
        return true;
    };
    while (i < s.size() && s[i] == u',' && digitsAt(i + 1, 3) &&
           (i + 4 >= s.size() || !isAsciiDigit(s[i + 4])))
        i += 4;
    if (i + 1 < s.size() && s[i] == u'.' && isAsciiDigit(s[i + 1])) {
        i += 1;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
    }
    return i - pos;
}

// A whole number followed by one of the common counters changes its sound
// at the join (イッポン, サンボン, ロップン, ジュッカイ, ヨジ, フタリ). Returns
// the reading of number and counter together, or an empty text when the
// counter has no such rule.
QString counterReading(const QString &number, quint64 value, QChar counter) {
    // The number's last sound before a counter that starts with a voiceless
    // stop: イチ, ロク, ハチ, ジュウ and ヒャク become geminates.
    auto geminated = [&number](QString *out) {
        for (const char16_t *end : {u"イチ", u"ロク", u"ハチ", u"ジュウ", u"ヒャク"}) {
            const QString e = QString::fromUtf16(end);
            if (number.endsWith(e)) {
                *out = number.left(number.size() - 1) + u'ッ';
                return true;
            }
        }
        return false;
    };
    const bool endsN = number.endsWith(u'ン');
    const bool endsSan =
        number.endsWith(u"サン"_s) || number.endsWith(u"セン"_s) || number.endsWith(u"マン"_s);
    QString g;
    switch (counter.unicode()) {
    case u'分':
        if (geminated(&g))
            return g + u"プン"_s;
        return number + (endsN ? u"プン"_s : u"フン"_s);
    case u'本':
    case u'杯':
    case u'匹': {
        static const char16_t *kForms[3][3] = {
            {u"ポン", u"ボン", u"ホン"}, {u"パイ", u"バイ", u"ハイ"}, {u"ピキ", u"ビキ", u"ヒキ"}};
        const int row = counter == u'本' ? 0 : counter == u'杯' ? 1 : 2;
        if (geminated(&g))
            return g + QString::fromUtf16(kForms[row][0]);
        return number + QString::fromUtf16(kForms[row][endsSan ? 1 : 2]);
    }
    case u'階':
        if (geminated(&g))
            return g + u"カイ"_s;
        return number + (endsSan ? u"ガイ"_s : u"カイ"_s);
    case u'回':
        if (geminated(&g))
            return g + u"カイ"_s;
        return number + u"カイ"_s;
    case u'個':
        if (geminated(&g))
            return g + u"コ"_s;
        return number + u"コ"_s;
    case u'時':
        if (number.endsWith(u"ヨン"_s))
            return number.left(number.size() - 1) + u"ジ"_s;
        if (number.endsWith(u"ナナ"_s))
            return number.left(number.size() - 2) + u"シチジ"_s;
        if (number.endsWith(u"キュウ"_s))
            return number.left(number.size() - 3) + u"クジ"_s;
        return number + u"ジ"_s;
    case u'円':
        if (number.endsWith(u"ヨン"_s))
            return number.left(number.size() - 1) + u"エン"_s;
        return number + u"エン"_s;
    case u'人':
        if (value == 1)
            return u"ヒトリ"_s;
        if (value == 2)
            return u"フタリ"_s;
        if (number.endsWith(u"ヨン"_s))
            return number.left(number.size() - 1) + u"ニン"_s;
        return number + u"ニン"_s;
    default: return {};
    }
}

// MeCab keeps a token's length in 16 bits: fixed spans stay far below that.
constexpr qsizetype kMaxSpan = 64;

std::vector<FixedSpan> fixedSpans(const QString &norm, const ReadingDictionary &dictionary) {
    std::vector<FixedSpan> spans;
    qsizetype i = 0;
    while (i < norm.size()) {
        const ReadingDictionary::Match m = dictionary.matchAt(norm, i);
        if (m.length > 0 && m.length <= kMaxSpan) {
            spans.push_back(FixedSpan{i, i + m.length, m.reading, true});
            i += m.length;
        } else if (isAsciiDigit(norm[i])) {
            const qsizetype n = numberLength(norm, i);
            if (n <= kMaxSpan) {
                const QStringView digits = QStringView(norm).mid(i, n);
                QString reading = numberReading(digits);
                // A whole number and the counter after it are read as one.
                if (i + n < norm.size() && !digits.contains(u'.') && !(n > 1 && digits[0] == u'0')) {
                    quint64 value = 0;
                    for (QChar c : digits)
                        if (isAsciiDigit(c) && value < 1'000'000'000'000'000ULL)
                            value = value * 10 + (c.unicode() - u'0');
                    const QString joined = counterReading(reading, value, norm[i + n]);
                    if (!joined.isEmpty()) {
                        spans.push_back(FixedSpan{i, i + n + 1, joined, false});
                        i += n + 1;
                        continue;
                    }
                }
                spans.push_back(FixedSpan{i, i + n, reading, false});
            } else {
                // Far too long for a number: digit by digit, in pieces.
                for (qsizetype k = i; k < i + n; k += kMaxSpan) {
                    const qsizetype e = std::min(k + kMaxSpan, i + n);
                    spans.push_back(FixedSpan{k, e, digitByDigit(QStringView(norm).mid(k, e - k)), false});
                }
            }
            i += n;
        } else if (isAsciiLetter(norm[i])) {
            qsizetype j = i;
            QString r;
            while (j < norm.size() && j - i < kMaxSpan && isAsciiLetter(norm[j]))
                r += letterReading(norm[j++]);
            spans.push_back(FixedSpan{i, j, r, false});
            i = j;
        } else {
            ++i;
        }
    }
    return spans;
}

// MeCab skips these before a word (the SPACE class of the IPA dictionary's
// character definitions, which oddly includes U+00D0).
bool skippedByMecab(QChar c) {
    return c.isSpace() || c == QChar(0x00D0);
}

// The text as MeCab gets it: without the characters it would skip. A token
// constraint has to start exactly where MeCab starts a token (MeCab aborts the
// program otherwise), so none may follow skipped white space; the white space
// is remembered as word gaps instead.
struct MecabInput {
    QByteArray bytes;
    std::vector<size_t> at;   // byte offset of every UTF-16 position (and of the end)
    std::vector<size_t> gaps; // byte offsets where white space was removed
};

MecabInput mecabInput(const QString &s, const std::vector<FixedSpan> &spans) {
    MecabInput in;
    in.at.assign(static_cast<size_t>(s.size()) + 1, 0);
    size_t span = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        in.at[static_cast<size_t>(i)] = static_cast<size_t>(in.bytes.size());
        while (span < spans.size() && spans[span].end <= i)
            ++span;
        const bool inSpan = span < spans.size() && spans[span].begin <= i;
        if (skippedByMecab(s[i])) {
            const size_t here = static_cast<size_t>(in.bytes.size());
            if (!inSpan && (in.gaps.empty() || in.gaps.back() != here))
                in.gaps.push_back(here);
            continue;
        }
        const bool pair = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        in.bytes += QStringView(s).mid(i, pair ? 2 : 1).toUtf8();
        if (pair) {
            in.at[static_cast<size_t>(i + 1)] = in.at[static_cast<size_t>(i)];
            ++i;
        }
    }
    in.at[static_cast<size_t>(s.size())] = static_cast<size_t>(in.bytes.size());
    return in;
}

// The pronunciation of a MeCab node (ipadic: the ninth feature), or empty.
QString pronunciation(const char *feature) {
    if (!feature)
        return {};
    const QString f = QString::fromUtf8(feature);
    const QStringList fields = f.split(u',');
    if (fields.size() < 9)
        return {};
    const QString p = fields.at(8);
    if (p == u"*")
        return {};
    for (QChar c : p)
        if (!isKatakana(c.unicode()))
            return {};
    return p;
}

bool featureStartsWith(const mecab_node_t *n, const char *prefix) {
    return n && n->feature && std::strncmp(n->feature, prefix, std::strlen(prefix)) == 0;
}

// The base form of a MeCab node (ipadic: the seventh feature).
QString baseForm(const mecab_node_t *n) {
    const QStringList fields = QString::fromUtf8(n->feature ? n->feature : "").split(u',');
    return fields.size() > 6 ? fields.at(6) : QString();
}

// "行き" after a place ("駅前行き", "市役所前　行き です") names where the bus
// goes and is read ユキ, as buses announce it. Followed by what only a verb
// takes ("行きます", "行きたい", "行きながら", "行きやすい") or after a
// particle ("駅へ行き") it is the verb, イキ.
bool isDestinationYuki(const mecab_node_t *n, bool afterNoun) {
    if (!afterNoun || n->length != 6 || std::memcmp(n->surface, "行き", 6) != 0)
        return false;
    const mecab_node_t *next = n->next;
    if (!next || next->stat == MECAB_EOS_NODE)
        return true;
    if (featureStartsWith(next, "助詞,接続助詞") || featureStartsWith(next, "動詞,非自立") ||
        featureStartsWith(next, "動詞,接尾") || featureStartsWith(next, "形容詞,非自立") ||
        featureStartsWith(next, "形容詞,接尾"))
        return false;
    if (featureStartsWith(next, "助動詞")) {
        static const QStringList verbEndings = {u"ます"_qs, u"たい"_qs, u"た"_qs, u"そうだ"_qs, u"ちゃう"_qs};
        return !verbEndings.contains(baseForm(next));
    }
    return true;
}

} // namespace

// ---- public helpers --------------------------------------------------------------

QString numberReading(QStringView number) {
    if (number.isEmpty() || !isAsciiDigit(number[0]))
        return {};
    QString intPart;
    qsizetype i = 0;
    for (; i < number.size() && number[i] != u'.'; ++i) {
        if (isAsciiDigit(number[i]))
            intPart += number[i];
        else if (number[i] != u',')
            return {};
    }
    QStringView frac;
    if (i < number.size()) {
        frac = number.mid(i + 1);
        if (frac.isEmpty())
            return {};
        for (QChar c : frac)
            if (!isAsciiDigit(c))
                return {};
    }
    QString out;
    if ((intPart.size() > 1 && intPart.startsWith(u'0')) || intPart.size() > 16)
        out = digitByDigit(intPart);
    else
        out = integerReading(intPart);
    if (!frac.isEmpty())
        out = geminate(out) + u"テン"_s + digitByDigit(frac);
    return out;
}

QString letterReading(QChar letter) {
    if (letter >= u'A' && letter <= u'Z')
        return QString::fromUtf16(kLetter[letter.unicode() - u'A']);
    if (letter >= u'a' && letter <= u'z')
        return QString::fromUtf16(kLetter[letter.unicode() - u'a']);
    return {};
}

QString hiraganaToKatakana(QStringView text) {
    QString out = text.toString();
    for (QChar &c : out)
        if (isHiragana(c.unicode()))
            c = QChar(c.unicode() + 0x60);
    return out;
}

QString speakableText(QStringView reading) {
    QString out;
    Pause pending = Pause::None;
    bool gap = false;
    auto lastIsKana = [&] { return !out.isEmpty() && isKatakana(out.back().unicode()); };
    auto put = [&](QString kana) {
        if (!out.isEmpty()) {
            if (pending == Pause::Comma)
                out += u", ";
            else if (pending == Pause::Question)
                out += u"? ";
            else if (pending == Pause::Period)
                out += u". ";
            else if (gap)
                out += u' ';
        }
        pending = Pause::None;
        gap = false;
        out += kana;
    };
    for (QChar ch : reading) {
        char16_t c = ch.unicode();
        if (isHiragana(c))
            c = static_cast<char16_t>(c + 0x60);
        const bool joined = pending == Pause::None && !gap; // no pause or gap before c
        switch (c) {
        case u'ヮ': c = u'ワ'; break;
        case u'ヵ': c = u'カ'; break;
        case u'ヶ': c = u'ケ'; break;
        default: break;
        }
        if (c == u'ヷ') {
            put(QStringLiteral(u"ヴァ"));
        } else if (c == kLongVowel) {
            // Only after a kana with a vowel of its own.
            if (joined && lastIsKana() && out.back() != u'ッ' && out.back() != u'ン')
                out += QChar(kLongVowel);
        } else if (c >= 0x30A1 && c <= 0x30FA) {
            QChar k(c);
            for (const SmallVowel &s : kSmallVowels) {
                if (c != s.small)
                    continue;
                const bool ok = joined && !out.isEmpty() && QStringView(s.after).contains(out.back());
                if (!ok)
                    k = QChar(s.full);
            }
            put(QString(k));
        } else if (const Pause p = pauseOf(QChar(c)); p != Pause::None) {
            if (p > pending)
                pending = p;
        } else if (isGap(QChar(c))) {
            gap = true;
        }
    }
    // A sentence keeps its closing pause (it shapes the intonation).
    if (!out.isEmpty()) {
        if (pending == Pause::Period)
            out += u'.';
        else if (pending == Pause::Question)
            out += u'?';
    }
    return out;
}

bool isSpeakableText(QStringView text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!(isKatakana(u) || u == u' ' || u == u',' || u == u'.' || u == u'?') || u == u'ヮ' ||
            u == u'ヵ' || u == u'ヶ' || u == u'ヷ')
            return false;
    }
    return true;
}

// ---- the analyser ------------------------------------------------------------------

QStringList ReadingAnalyzer::defaultDictionaryFolders() {
    return {QStringLiteral("/var/lib/mecab/dic/ipadic-utf8"), QStringLiteral("/var/lib/mecab/dic/debian")};
}

ReadingAnalyzer::ReadingAnalyzer(const MecabLibrary *mecab, mecab_model_t *model, mecab_t *tagger)
    : mecab_(mecab), model_(model), tagger_(tagger) {}

ReadingAnalyzer::~ReadingAnalyzer() {
    mecab_->mecab_destroy(tagger_);
    mecab_->mecab_model_destroy(model_);
}

namespace {
bool holdsDictionary(const QString &folder) {
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("sys.dic"))) &&
           QFileInfo::exists(QDir(folder).filePath(QStringLiteral("dicrc")));
}

QString noFolderReason(const QStringList &reasons) {
    return reasons.isEmpty() ? QStringLiteral("no MeCab dictionary folder given") : reasons.join(u"; ");
}
} // namespace

QString ReadingAnalyzer::findDictionaryFolder(QString *why, const QStringList &folders) {
    QStringList reasons;
    for (const QString &folder : folders) {
        if (holdsDictionary(folder))
            return folder;
        reasons << QStringLiteral("%1: no MeCab dictionary").arg(folder);
    }
    if (why)
        *why = noFolderReason(reasons);
    return {};
}

std::unique_ptr<ReadingAnalyzer> ReadingAnalyzer::open(QString *why, const QStringList &folders) {
    QStringList reasons;
    // The library is loaded only now, by the first line that needs an
    // analysis, and only where a dictionary is there to be read.
    const MecabLibrary *mecab = nullptr;
    for (const QString &folder : folders) {
        const QString dicrc = QDir(folder).filePath(QStringLiteral("dicrc"));
        if (!holdsDictionary(folder)) {
            reasons << QStringLiteral("%1: no MeCab dictionary").arg(folder);
            continue;
        }
        if (!mecab && !(mecab = mecabLibrary())) {
            reasons
                << QStringLiteral("the MeCab library %1 cannot be opened").arg(QLatin1String(kMecabSoname));
            break;
        }
        // The dictionary folder is given explicitly, and its own dicrc serves as
        // the resource file, so that neither /etc/mecabrc nor ~/.mecabrc (which
        // may name another dictionary or a user dictionary) takes part.
        QByteArray d = QFile::encodeName(folder);
        QByteArray r = QFile::encodeName(dicrc);
        QByteArray a0("mecab"), a1("-r"), a3("-d");
        char *argv[] = {a0.data(), a1.data(), r.data(), a3.data(), d.data()};
        mecab_model_t *model = mecab->mecab_model_new(5, argv);
        if (!model) {
            reasons << QStringLiteral("%1: %2").arg(folder,
                                                    QString::fromLocal8Bit(mecab->mecab_strerror(nullptr)));
            continue;
        }
        mecab_t *tagger = mecab->mecab_model_new_tagger(model);
        if (!tagger) {
            mecab->mecab_model_destroy(model);
            reasons << QStringLiteral("%1: MeCab cannot start").arg(folder);
            continue;
        }
        const mecab_dictionary_info_t *info = mecab->mecab_dictionary_info(tagger);
        QString charset = info && info->charset ? QString::fromLatin1(info->charset).toLower() : QString();
        charset.remove(u'-');
        // The analyser reads the pronunciation at the ninth feature, as the IPA
        // dictionary has it: check it on a particle は (read ワ).
        bool ipadic = false;
        if (charset == u"utf8") {
            if (const mecab_node_t *n = mecab->mecab_sparse_tonode(tagger, "次は")) {
                for (; n; n = n->next)
                    if (n->length == 3 && QByteArray(n->surface, 3) == "は" &&
                        pronunciation(n->feature) == u"ワ")
                        ipadic = true;
            }
        }
        if (!ipadic) {
            mecab->mecab_destroy(tagger);
            mecab->mecab_model_destroy(model);
            reasons << QStringLiteral("%1: not the UTF-8 IPA dictionary").arg(folder);
            continue;
        }
        return std::unique_ptr<ReadingAnalyzer>(new ReadingAnalyzer(mecab, model, tagger));
    }
    if (why)
        *why = noFolderReason(reasons);
    return nullptr;
}

QString ReadingAnalyzer::reading(const QString &text, const ReadingDictionary &dictionary) const {
    return analyse(text.normalized(QString::NormalizationForm_KC), dictionary, false);
}

QString ReadingAnalyzer::jtalkText(const QString &text, const ReadingDictionary &dictionary) const {
    const QString norm = text.normalized(QString::NormalizationForm_KC);
    if (!jtalkTextNeedsAnalysis(norm, dictionary))
        return jtalkTextWithoutAnalysis(norm, dictionary);
    return analyse(norm, dictionary, true);
}

namespace {

// How "行き" at pos of a normalised text reads, where that is plain without
// MeCab: after a word that is no hiragana (a place: kanji, katakana, a
// dictionary entry) and before the end, a pause or a particle, it names where
// the bus goes (ユキ); after a particle or before a verb's ending (ます, たい,
// た, ながら, やすい, そう …) it is the verb (イキ). Anything else is left to
// MeCab, as the espeak-ng path decides it.
enum class IkiGuess { Destination, Verb, Unsure };

IkiGuess guessIki(const QString &norm, qsizetype pos, const std::vector<FixedSpan> &spans) {
    const bool afterSpan =
        std::any_of(spans.begin(), spans.end(), [pos](const FixedSpan &s) { return s.end == pos; });
    qsizetype before = pos - 1;
    while (before >= 0 && norm[before].isSpace())
        --before;
    const bool afterKana = !afterSpan && before >= 0 && isHiragana(norm[before].unicode());
    if (afterKana)
        return IkiGuess::Verb;
    if (before < 0)
        return IkiGuess::Unsure;
    const qsizetype next = pos + 2;
    if (next >= norm.size() || pauseOf(norm[next]) != Pause::None || norm[next].isSpace())
        return IkiGuess::Destination;
    const QStringView rest = QStringView(norm).mid(next);
    if (!isHiragana(rest[0].unicode()))
        return IkiGuess::Destination;
    for (const char16_t *particle :
         {u"です", u"でした", u"の", u"は", u"が", u"に", u"と", u"も", u"へ", u"を"})
        if (rest.startsWith(QStringView(particle)))
            return IkiGuess::Destination;
    for (const char16_t *ending : {u"ま", u"た", u"な", u"や", u"そ", u"ち", u"つ"})
        if (rest.startsWith(QStringView(ending)))
            return IkiGuess::Verb;
    return IkiGuess::Unsure;
}

// The positions of "行き" outside the fixed spans.
std::vector<qsizetype> ikiPositions(const QString &norm, const std::vector<FixedSpan> &spans) {
    std::vector<qsizetype> out;
    for (qsizetype at = norm.indexOf(u"行き"_s); at >= 0; at = norm.indexOf(u"行き"_s, at + 1)) {
        const bool covered = std::any_of(spans.begin(), spans.end(),
                                         [at](const FixedSpan &s) { return s.begin <= at && at < s.end; });
        if (!covered)
            out.push_back(at);
    }
    return out;
}

} // namespace

QString jtalkTextWithoutAnalysis(const QString &text, const ReadingDictionary &dictionary) {
    const QString norm = text.normalized(QString::NormalizationForm_KC);
    std::vector<FixedSpan> spans = fixedSpans(norm, dictionary);
    std::vector<FixedSpan> all = spans;
    for (qsizetype at : ikiPositions(norm, spans))
        if (guessIki(norm, at, spans) == IkiGuess::Destination)
            all.push_back(FixedSpan{at, at + 2, u"ユキ"_s, false});
    std::sort(all.begin(), all.end(),
              [](const FixedSpan &a, const FixedSpan &b) { return a.begin < b.begin; });
    QString out;
    qsizetype i = 0;
    for (const FixedSpan &s : all) {
        out += QStringView(norm).mid(i, s.begin - i);
        out += s.reading;
        i = s.end;
    }
    out += QStringView(norm).mid(i);
    return out;
}

bool jtalkTextNeedsAnalysis(const QString &text, const ReadingDictionary &dictionary) {
    const QString norm = text.normalized(QString::NormalizationForm_KC);
    const std::vector<FixedSpan> spans = fixedSpans(norm, dictionary);
    for (qsizetype at : ikiPositions(norm, spans))
        if (guessIki(norm, at, spans) == IkiGuess::Unsure)
            return true;
    return false;
}

QString ReadingAnalyzer::jtalkTextAnalysed(const QString &text, const ReadingDictionary &dictionary) const {
    return analyse(text.normalized(QString::NormalizationForm_KC), dictionary, true);
}

QString ReadingAnalyzer::analyse(const QString &norm, const ReadingDictionary &dictionary,
                                 bool forJTalk) const {
    std::vector<FixedSpan> spans = fixedSpans(norm, dictionary);
    const MecabInput in = mecabInput(norm, spans);
    for (FixedSpan &s : spans) {
        s.byteBegin = in.at[static_cast<size_t>(s.begin)];
        s.byteEnd = in.at[static_cast<size_t>(s.end)];
    }

    ReadingBuilder out;
    QString jtalk; // what Open JTalk is given: the text with the readings decided here
    mecab_lattice_t *lattice = mecab_->mecab_model_new_lattice(model_);
    bool parsed = false;
    if (lattice) {
        mecab_->mecab_lattice_set_sentence2(lattice, in.bytes.constData(),
                                            static_cast<size_t>(in.bytes.size()));
        // Each fixed span becomes exactly one token. A dictionary entry is a
        // noun (a stop name as a rule), so the words around it are analysed as
        // they would be around a noun; numbers and letters keep MeCab's own
        // class (a number followed by a counter).
        for (const FixedSpan &s : spans)
            if (s.byteEnd > s.byteBegin)
                mecab_->mecab_lattice_set_feature_constraint(lattice, s.byteBegin, s.byteEnd,
                                                             s.fromDictionary ? "名詞" : "*");
        parsed = mecab_->mecab_parse_lattice(tagger_, lattice) != 0;
    }
    if (parsed) {
        size_t next = 0;        // first span not yet passed
        size_t gap = 0;         // first gap not yet passed
        bool afterNoun = false; // the token before was a noun or a dictionary entry
        for (const mecab_node_t *n = mecab_->mecab_lattice_get_bos_node(lattice); n; n = n->next) {
            if (n->stat == MECAB_BOS_NODE)
                continue;
            if (n->stat == MECAB_EOS_NODE)
                break;
            const size_t begin = static_cast<size_t>(n->surface - in.bytes.constData());
            bool gapBefore = false;
            while (gap < in.gaps.size() && in.gaps[gap] <= begin) {
                gapBefore = true;
                ++gap;
            }
            if (gapBefore) {
                out.gap();
                jtalk += u' ';
            }
            while (next < spans.size() && spans[next].byteEnd <= begin)
                ++next;
            if (next < spans.size() && spans[next].byteBegin < begin + n->length) {
                FixedSpan &s = spans[next];
                if (!s.spoken) {
                    out.kana(s.reading);
                    jtalk += s.reading;
                    s.spoken = true;
                }
                afterNoun = true;
                continue;
            }
            const bool yuki = isDestinationYuki(n, afterNoun);
            const QString p = yuki ? QStringLiteral("ユキ") : pronunciation(n->feature);
            afterNoun = featureStartsWith(n, "名詞");
            jtalk += yuki ? p : QString::fromUtf8(n->surface, static_cast<qsizetype>(n->length));
            if (!p.isEmpty())
                out.kana(p);
            else
                out.plain(QString::fromUtf8(n->surface, static_cast<qsizetype>(n->length)));
        }
    } else if (forJTalk) {
        jtalk = jtalkTextWithoutAnalysis(norm, dictionary);
    } else {
        // Without an analysis, speak what is known: the fixed spans and kana.
        qsizetype i = 0;
        for (const FixedSpan &s : spans) {
            out.plain(QStringView(norm).mid(i, s.begin - i));
            out.kana(s.reading);
            i = s.end;
        }
        out.plain(QStringView(norm).mid(i));
    }
    if (lattice)
        mecab_->mecab_lattice_destroy(lattice);
    return forJTalk ? jtalk : out.finish();
}

} // namespace k73
