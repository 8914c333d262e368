// The fare file reader and the checks of LoadFareFile on any bytes. The first
// byte of the input chooses the start section, the rest is the file.
//
// Properties:
//  - the reader either gives exactly N rows (1 <= N <= 301) and no message, or
//    no rows and a message;
//  - rows read back from their own encoding are the same rows;
//  - a load succeeds exactly when the reader succeeded and the start section
//    leaves a row after it; it then holds the rows, clears every row after
//    them and sets RowCount and StopIndex;
//  - a refused load shows one message and leaves the fare table, RowCount and
//    StopIndex as they were.

#include "fuzzcheck.h"

#include "fare/farefile.h"
#include "support/scriptedseam.h"

using namespace k73;

namespace {

struct Snapshot {
    std::vector<FareRow> rows;
    int16_t RowCount = 0;
    int16_t StopIndex = 0;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot() {
    Snapshot s;
    s.rows.reserve(kFareRowCount);
    for (int r = 1; r <= kFareRowCount; ++r)
        s.rows.push_back(fareTable().row(r));
    s.RowCount = routeState().RowCount;
    s.StopIndex = routeState().StopIndex;
    return s;
}

// 1 to 250 and 296 to 300, so that both small routes and the largest start
// sections are reached.
int16_t sectionFor(uint8_t b) {
    return static_cast<int16_t>(b < 250 ? b + 1 : 300 - (255 - b));
}

test::ScriptedSeam *scripted = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    scripted = new test::ScriptedSeam;
    // A route is running before the first input, so that a refused load has
    // something to keep.
    std::vector<FareRow> rows(40);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].StopName = QStringLiteral("前の系統%1").arg(i + 1);
        rows[i].SeiriNo = static_cast<int16_t>(i + 1);
        rows[i].Fares.fill(static_cast<int16_t>(100 + i));
    }
    routeState().StartSection = 3;
    if (!LoadFareBytes(*encodeFareFile(rows)))
        k73::fuzz::propertyFailed("LoadFareBytes", "the starting route loads", __FILE__, __LINE__);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int16_t section = sectionFor(k73::fuzz::takeByte(data, size));
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);

    const FareFileResult parsed = parseFareFile(bytes);
    if (parsed.ok()) {
        K73_FUZZ_CHECK(parsed.message.isEmpty(), "a successful read has no message");
        K73_FUZZ_CHECK(parsed.declaredCount >= 1 && parsed.declaredCount <= kFareRowCount,
                       "a successful read has 1 to 301 rows");
        K73_FUZZ_CHECK(parsed.rows.size() == static_cast<size_t>(parsed.declaredCount),
                       "a successful read gives the declared rows");
        QString error;
        const std::optional<QByteArray> again = encodeFareFile(parsed.rows, &error);
        K73_FUZZ_CHECK(again.has_value(), "rows that were read can be written");
        const FareFileResult reread = parseFareFile(*again);
        K73_FUZZ_CHECK(reread.ok() && reread.rows == parsed.rows,
                       "rows read back from their encoding are equal");
    } else {
        K73_FUZZ_CHECK(parsed.rows.empty(), "a failed read gives no rows");
        K73_FUZZ_CHECK(!parsed.message.isEmpty(), "a failed read says why");
    }

    routeState().StartSection = section;
    const Snapshot before = snapshot();
    scripted->messages.clear();
    const bool loaded = LoadFareBytes(bytes);
    const int n = parsed.declaredCount;
    const bool expected = parsed.ok() && section <= n - 1;
    K73_FUZZ_CHECK(loaded == expected, "a load succeeds exactly for a good file with room for the section");
    if (loaded) {
        K73_FUZZ_CHECK(scripted->messages.isEmpty(), "a successful load shows no message");
        K73_FUZZ_CHECK(routeState().RowCount == n, "RowCount is the file's row count");
        K73_FUZZ_CHECK(routeState().StopIndex == section - 1, "StopIndex is the start section's row");
        K73_FUZZ_CHECK(routeState().StartSection >= 1 &&
                           routeState().StartSection <= routeState().RowCount - 1,
                       "the start section leaves a row after it");
        for (int r = 1; r <= kFareRowCount; ++r) {
            const FareRow &row = fareTable().row(r);
            if (r <= n)
                K73_FUZZ_CHECK(row == parsed.rows[static_cast<size_t>(r - 1)],
                               "loaded rows hold the file's rows");
            else
                K73_FUZZ_CHECK(row == FareRow{}, "rows after the loaded ones are cleared");
        }
    } else {
        K73_FUZZ_CHECK(scripted->messages.size() == 1, "a refused load shows one message");
        K73_FUZZ_CHECK(scripted->messages.front().buttons == MsgButtons::Ok, "the message has only OK");
        K73_FUZZ_CHECK(snapshot() == before, "a refused load leaves the table, RowCount and StopIndex");
    }
    return 0;
}
