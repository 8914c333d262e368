// Code page 932 decoding and encoding, and the byte-wise text functions, on
// any bytes. The first two bytes of the input choose a byte position and a
// byte count; the rest is decoded as code page 932.
//
// Properties:
//  - decoded text always encodes, and encoding and decoding it again changes
//    nothing (after one round the bytes are stable too);
//  - LenB_ASCII is the length of the encoding;
//  - MidB_ASCII never gives more bytes than asked for, and cut at a character
//    boundary its two halves make up the text again;
//  - firstCharCode is the code of the first character's bytes.

#include "fuzzcheck.h"

#include "platform/cp932.h"

#include <vector>

using namespace k73;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int start = static_cast<int>(k73::fuzz::takeByte(data, size)) - 8; // a few before 1 too
    const int count = static_cast<int>(k73::fuzz::takeByte(data, size)) - 8;
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);

    const QString text = fromCp932(bytes);
    K73_FUZZ_CHECK(canEncodeCp932(text), "decoded text encodes");
    const QByteArray encoded = toCp932(text);
    K73_FUZZ_CHECK(encoded.size() <= bytes.size(), "decoding never adds bytes");
    K73_FUZZ_CHECK(fromCp932(encoded) == text, "decoding the encoding gives the text");
    K73_FUZZ_CHECK(toCp932(fromCp932(encoded)) == encoded, "the encoding is stable");
    K73_FUZZ_CHECK(LenB_ASCII(text) == encoded.size(), "LenB_ASCII is the encoding's length");

    const QString mid = MidB_ASCII(text, start, count);
    K73_FUZZ_CHECK(LenB_ASCII(mid) <= std::max(count, 0), "MidB_ASCII gives at most the bytes asked for");
    K73_FUZZ_CHECK(MidB(encoded, start, count).size() <= std::max(count, 0),
                   "MidB gives at most count bytes");

    // Character boundaries of the text, in bytes.
    std::vector<int> boundaries{0};
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        boundaries.push_back(boundaries.back() + LenB_ASCII(text.mid(i, len)));
        i += len;
    }
    K73_FUZZ_CHECK(boundaries.back() == encoded.size(), "characters add up to the encoding");
    const int cut = boundaries[static_cast<size_t>(std::abs(start)) % boundaries.size()];
    const int total = static_cast<int>(encoded.size());
    K73_FUZZ_CHECK(MidB_ASCII(text, 1, cut) + MidB_ASCII(text, cut + 1, total - cut) == text,
                   "the halves of a cut at a boundary make up the text");

    if (!text.isEmpty()) {
        const QByteArray first = toCp932(text.left(text[0].isHighSurrogate() ? 2 : 1));
        int code = 0;
        for (char b : first)
            code = code * 256 + static_cast<unsigned char>(b);
        K73_FUZZ_CHECK(firstCharCode(text) == code, "firstCharCode is the first character's bytes");
    } else {
        K73_FUZZ_CHECK(firstCharCode(text) == 0, "firstCharCode of nothing is 0");
    }
    return 0;
}
