// The remote panel's HTTP request reader on any bytes (what a connection has
// received so far). The first byte chooses the request limit: the server's
// 64 KiB, or a small one that the rest of the input can pass.
//
// Properties:
//  - the reader waits for more only while the bytes are under the limit: a
//    client cannot hold a connection with a request that never ends;
//  - a refusal is 400, 413 or 501 with a reason;
//  - a request read is within the limit and the bytes it took: its method is
//    a token, its target a path, its header names in lower case, its body the
//    length it declared; every shorter part of those bytes is not yet a
//    request, and bytes after it do not change it;
//  - the same bytes give the same answer.

#include "fuzzcheck.h"

#include "remote/remoteserver.h"

using namespace k73;

namespace {

bool sameRequest(const HttpParse &a, const HttpParse &b) {
    return a.outcome == b.outcome && a.status == b.status && a.message == b.message &&
           a.consumed == b.consumed && a.request.method == b.request.method &&
           a.request.target == b.request.target && a.request.path == b.request.path &&
           a.request.query == b.request.query && a.request.headers == b.request.headers &&
           a.request.body == b.request.body && a.http11 == b.http11;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const qint64 limit = k73::fuzz::takeByte(data, size) % 2 == 0 ? 64 * 1024 : 256;
    const QByteArray in(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const HttpParse p = parseHttpRequest(in, limit);
    K73_FUZZ_CHECK(sameRequest(p, parseHttpRequest(in, limit)), "the same bytes give the same answer");
    switch (p.outcome) {
    case HttpParse::NeedMore:
        K73_FUZZ_CHECK(in.size() < limit, "more is awaited only under the limit");
        break;
    case HttpParse::Refused:
        K73_FUZZ_CHECK(p.status == 400 || p.status == 413 || p.status == 501, "a refusal's status");
        K73_FUZZ_CHECK(!p.message.isEmpty(), "a refusal gives a reason");
        break;
    case HttpParse::Request: {
        K73_FUZZ_CHECK(p.consumed > 0 && p.consumed <= in.size() && p.consumed <= limit,
                       "a request within its bytes and the limit");
        K73_FUZZ_CHECK(p.headersComplete, "a request has its header block");
        K73_FUZZ_CHECK(!p.request.method.isEmpty() && !p.request.method.contains(' '), "a method");
        K73_FUZZ_CHECK(p.request.target.startsWith('/'), "a target that is a path");
        for (auto it = p.request.headers.cbegin(); it != p.request.headers.cend(); ++it)
            K73_FUZZ_CHECK(it.key() == it.key().toLower() && !it.key().isEmpty(),
                           "header names in lower case");
        const QByteArray length = p.request.header("content-length");
        K73_FUZZ_CHECK(p.request.body.size() == (length.isEmpty() ? 0 : length.toLongLong()),
                       "the body is the length declared");
        const QByteArray whole = in.left(p.consumed);
        K73_FUZZ_CHECK(sameRequest(parseHttpRequest(whole, limit), p),
                       "bytes after a request do not change it");
        for (qsizetype cut : {p.consumed - 1, p.consumed / 2, qsizetype(1)})
            if (cut > 0 && cut < p.consumed)
                K73_FUZZ_CHECK(parseHttpRequest(whole.left(cut), limit).outcome == HttpParse::NeedMore,
                               "a part of a request is not yet one");
        break;
    }
    }
    return 0;
}
