#pragma once
// Code page 932 (Shift_JIS as Windows writes it). Every text in the program's
// files is stored in this code page; lengths in the files are byte counts of
// this form.

#include <QByteArray>
#include <QString>

namespace k73 {

// Encodes to code page 932. Characters that the code page cannot hold become
// '?'; use canEncodeCp932 first where that matters. The characters that Linux
// input methods type in place of their Windows twins (wave dash U+301C, minus
// U+2212, …) are stored as the code page's own characters.
QByteArray toCp932(const QString &text);

// true when every character of text has a code page 932 form.
bool canEncodeCp932(const QString &text);

// The first character of text that does not come back unchanged from code
// page 932: one the code page cannot hold, or one stored as its Windows twin
// (a wave dash read back as a full-width tilde). Empty when every character
// comes back. A path must come back unchanged to name the same file again.
QString firstCharLostInCp932(const QString &text);

// Decodes code page 932 bytes. Bytes that do not form a character (a lone lead
// byte at the end, an unassigned code) are dropped.
QString fromCp932(const QByteArray &bytes);

// Length of text in code page 932 bytes.
int LenB_ASCII(const QString &text);

// Up to count bytes of the code page 932 form of text from the 1-based byte
// position start, decoded again. A start before 1 counts from 1; nothing past
// the end is read.
QString MidB_ASCII(const QString &text, int start, int count);

// The same on raw bytes.
QByteArray MidB(const QByteArray &bytes, int start, int count);

// The code page 932 code of the first character of text: lead byte × 256 +
// trail byte for a double-byte character, the byte itself for a single-byte
// one; 0 for the empty text.
int firstCharCode(const QString &text);

} // namespace k73
