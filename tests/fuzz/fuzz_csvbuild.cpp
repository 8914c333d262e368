// faretool build's CSV reader on any bytes.
//
// Properties:
//  - rows that are accepted are 1 to 301, and every name fits code page 932
//    and a fare file;
//  - the rows written as a fare file read back as the same rows (names as
//    code page 932 holds them);
//  - the rows written as CSV (what faretool dump prints) are read back as
//    the same rows.

#include "fuzzcheck.h"

#include "fare/farecsv.h"

#include "fare/farefile.h"
#include "platform/cp932.h"

using namespace k73;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);
    QString error;
    const auto rows = k73::fareRowsFromCsv(bytes, QStringLiteral("in.csv"), &error);
    if (!rows) {
        K73_FUZZ_CHECK(error.startsWith(QStringLiteral("in.csv: ")), "a refusal names the file");
        return 0;
    }
    K73_FUZZ_CHECK(!rows->empty() && rows->size() <= static_cast<size_t>(kFareRowCount), "1 to 301 stops");
    std::vector<FareRow> stored = *rows;
    for (FareRow &row : stored) {
        K73_FUZZ_CHECK(canEncodeCp932(row.StopName), "names fit code page 932");
        K73_FUZZ_CHECK(LenB_ASCII(row.StopName) <= 0xFFFF, "names fit a fare file");
        row.StopName = fromCp932(toCp932(row.StopName));
    }

    const std::optional<QByteArray> file = encodeFareFile(*rows, &error);
    K73_FUZZ_CHECK(file.has_value(), "accepted rows can be written");
    const FareFileResult read = parseFareFile(*file);
    K73_FUZZ_CHECK(read.ok() && read.rows == stored, "the fare file reads back the rows");

    const QByteArray csv = k73::fareRowsToCsv(*rows).toUtf8();
    const auto again = k73::fareRowsFromCsv(csv, QStringLiteral("dump.csv"), &error);
    K73_FUZZ_CHECK(again.has_value(), "the rows written as CSV are accepted");
    K73_FUZZ_CHECK(*again == *rows, "the rows written as CSV read back the same");
    return 0;
}
