#pragma once
// The remote panel's tokens: a fresh one for a start, or a lasting one kept
// per user in a file of its own (owner-only, 0600), so that a stream deck
// keeps working from one start to the next until the token is replaced.

#include <QString>

namespace k73 {

// A token of 128 random bits from the system's generator, as 32 hex digits.
QString makeRemoteToken();

// Where the lasting token is kept: remote-token in the per-user settings folder.
QString lastingTokenPath();

struct LastingToken {
    QString token; // empty on failure
    bool created = false;
    QString error; // why there is none
};

// The lasting token, made and stored first when there is none (or replace
// asks for a new one). The file is written whole or not at all, readable by
// its owner only; a file others may read is narrowed to its owner first.
LastingToken lastingToken(bool replace = false);

// The stored lasting token without making one; empty when there is none.
QString storedLastingToken();

} // namespace k73
