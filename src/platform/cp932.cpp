/*
 * Converts between Qt strings and code page 932 one character at a time, so that a character iconv
 * refuses costs only itself and not the rest of the text. Encoding splits the text into
 * characters, answers ASCII directly, swaps some characters for their Windows twins and passes the
 * others as UTF-8 to a shared iconv converter. Decoding walks the bytes, using the lead byte to
 * tell one-byte from two-byte characters. The byte-length, byte-position and character-code
 * helpers work on the encoded form, so they count bytes as stored.
 */
#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace k73 {
namespace {

// Linux input methods and Unicode text use these where Windows' code page 932
// mapping has its own characters; map them so that they encode.
QChar windowsTwin(QChar c) {
    switch (c.unicode()) {
    case 0x301C: return QChar(0xFF5E); // 〜 wave dash → ～
    case 0x2212: return QChar(0xFF0D); // − minus → －
    case 0x2016: return QChar(0x2225); // ‖ → ∥
    case 0x00A2: return QChar(0xFFE0); // ¢ → ￠
    case 0x00A3: return QChar(0xFFE1); // £ → ￡
    case 0x00AC: return QChar(0xFFE2); // ¬ → ￢
    case 0x2014: return QChar(0x2015); // — em dash → ―
    default: return c;
    }
}

// Owns one iconv descriptor for one direction. Copying is disabled because two owners would close
// the same descriptor; the mutex is needed because a descriptor carries conversion state that two
// threads must not share at once.
class Converter {
  public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts one unit; returns false when iconv refuses it.
    bool convert(const QByteArray &in, QByteArray &out) {
        std::lock_guard lock(mutex_);
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return false;
        // Puts the descriptor back to its initial state, so that nothing from an earlier refused
        // input affects this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Room for growth: a half-width katakana is one byte in code page 932 but three in UTF-8,
        // within the 1 * 4 + 8 = 12 bytes given here.
        out.resize(in.size() * 4 + 8);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char *dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
        if (r == static_cast<size_t>(-1) || srcLeft != 0) {
            out.clear();
            return false;
        }
        out.resize(out.size() - static_cast<qsizetype>(dstLeft));
        return true;
    }

  private:
    iconv_t cd_;
    std::mutex mutex_;
};

Converter &encoder() {
    static Converter c("CP932", "UTF-8");
    return c;
}
Converter &decoder() {
    static Converter c("UTF-8", "CP932");
    return c;
}

// The gap between the two ranges, 0xA0 to 0xDF, holds the single-byte half-width katakana, so
// those bytes must not take a second byte with them.
bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Encodes one character (one or two UTF-16 units); false when impossible.
bool encodeChar(const QString &ch, QByteArray &out) {
    // ASCII is the code page's own first half, unchanged: no conversion.
    if (ch.size() == 1 && ch[0].unicode() < 0x80) {
        out = QByteArray(1, static_cast<char>(ch[0].unicode()));
        return true;
    }
    // Half of a surrogate pair is no character (UTF-8 would make it '?').
    if (ch.size() == 1 && ch[0].isSurrogate())
        return false;
    QString mapped = ch;
    if (mapped.size() == 1)
        mapped[0] = windowsTwin(mapped[0]);
    return encoder().convert(mapped.toUtf8(), out);
}

template <typename OnChar> void forEachChar(const QString &text, OnChar onChar) {
    // A surrogate pair is passed on as one character; a surrogate without its partner goes alone,
    // and encodeChar refuses it.
    for (qsizetype i = 0; i < text.size();) {
        qsizetype len =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        onChar(text.mid(i, len));
        i += len;
    }
}

} // namespace

// The replacement is one '?' for each character, so a surrogate pair that cannot be encoded gives
// one '?' and not two.
QByteArray toCp932(const QString &text) {
    QByteArray result;
    result.reserve(text.size() * 2);
    forEachChar(text, [&](const QString &ch) {
        QByteArray bytes;
        if (encodeChar(ch, bytes))
            result += bytes;
        else
            result += '?';
    });
    return result;
}

bool canEncodeCp932(const QString &text) {
    bool ok = true;
    forEachChar(text, [&](const QString &ch) {
        QByteArray bytes;
        if (!encodeChar(ch, bytes))
            ok = false;
    });
    return ok;
}

QString firstCharLostInCp932(const QString &text) {
    QString lost;
    forEachChar(text, [&](const QString &ch) {
        QByteArray bytes;
        // Once lost is set, the first test spares the remaining characters both conversions,
        // though the walk still runs to the end.
        if (lost.isEmpty() && (!encodeChar(ch, bytes) || fromCp932(bytes) != ch))
            lost = ch;
    });
    return lost;
}

QString fromCp932(const QByteArray &bytes) {
    QString result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) { // ASCII stands for itself
            result += QChar(b);
            ++i;
            continue;
        }
        qsizetype len = (isLeadByte(b) && i + 1 < bytes.size()) ? 2 : 1;
        if (isLeadByte(b) && len == 1) // lone lead byte at the end
            break;
        QByteArray out;
        // A refused pair is dropped whole: i moves past both bytes whether or not the conversion
        // succeeded.
        if (decoder().convert(bytes.mid(i, len), out))
            result += QString::fromUtf8(out);
        i += len;
    }
    return result;
}

int LenB_ASCII(const QString &text) {
    return static_cast<int>(toCp932(text).size());
}

QByteArray MidB(const QByteArray &bytes, int start, int count) {
    if (count <= 0)
        return {};
    // Turns the 1-based start into an index: start 3 gives 2. A start of 0 or less gives 0 and
    // leaves count as it is.
    qsizetype from = start < 1 ? 0 : start - 1;
    if (from >= bytes.size())
        return {};
    return bytes.mid(from, count);
}

// A range may cut a double-byte character: for あ, bytes 82 A0, start 1 and count 1 leave the lone
// lead byte 82, which decodes to nothing.
QString MidB_ASCII(const QString &text, int start, int count) {
    return fromCp932(MidB(toCp932(text), start, count));
}

int firstCharCode(const QString &text) {
    if (text.isEmpty())
        return 0;
    QString first = text.left(text[0].isHighSurrogate() ? 2 : 1);
    QByteArray b = toCp932(first);
    if (b.isEmpty())
        return 0;
    // For あ, bytes 82 A0, this gives 130 * 256 + 160 = 33440. The casts matter because a signed
    // char would make bytes from 0x80 up negative.
    if (b.size() >= 2)
        return static_cast<unsigned char>(b[0]) * 256 + static_cast<unsigned char>(b[1]);
    return static_cast<unsigned char>(b[0]);
}

} // namespace k73
