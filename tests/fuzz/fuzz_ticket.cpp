// The ticket description reader on any bytes, and the drawing of whatever it
// accepts.
//
// Properties:
//  - reading is deterministic: the same bytes give the same answer and reason;
//  - a refused description always says why;
//  - the strict reading (a description chosen on the options page) refuses
//    more than the settings file's only for a key given twice;
//  - an accepted one keeps every declared limit: the preview size, the
//    capability flags 0 or 1, at most 16 companies and 200 items, a stop range
//    in order, and as many barcodes drawn as declared (none without the
//    barcode capability);
//  - drawing it, with codes inside and outside its ranges, ends normally and
//    leaves the picture's size alone.

#include "fuzzcheck.h"

#include "ticket/ticketdescription.h"
#include "ticket/ticketrender.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

using namespace k73;

namespace {

bool isFlag(int32_t v) {
    return v == 0 || v == 1;
}

} // namespace

// Fontconfig keeps its caches in memory that the leak checker cannot trace
// back to its roots and reports at exit; nothing of ours is in it. Weak, so
// that a suppression list of the whole test build takes its place.
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // Texts need fonts, and fonts a GUI application; no window is shown. It
    // lives as long as the process, so that what it holds stays reachable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);
    QString why, again;
    const std::optional<TicketDescription> d = parseTicketDescription(bytes, &why);
    const std::optional<TicketDescription> twice = parseTicketDescription(bytes, &again);
    K73_FUZZ_CHECK(d.has_value() == twice.has_value() && why == again, "reading is deterministic");
    // Read as the options page reads a description chosen there: it takes
    // only what the settings file's reading takes, and refuses more only for
    // a key given twice.
    QString strictWhy;
    const std::optional<TicketDescription> strict =
        parseTicketDescription(bytes, &strictWhy, DuplicateKeys::Refuse);
    K73_FUZZ_CHECK(!strict || d, "the strict reading takes nothing the other refuses");
    K73_FUZZ_CHECK(strict || !d || strictWhy.contains(QStringLiteral("is given twice")),
                   "the strict reading refuses more only for a key given twice");
    if (!d) {
        K73_FUZZ_CHECK(!why.isEmpty(), "a refused description says why");
        return 0;
    }
    K73_FUZZ_CHECK(bytes.size() <= kTicketMaxFileBytes, "no description beyond the size limit");
    K73_FUZZ_CHECK(d->info.PrevWidth >= 150 && d->info.PrevWidth <= 15000 && d->info.PrevHeight >= 150 &&
                       d->info.PrevHeight <= 15000,
                   "the preview size lies in its range");
    K73_FUZZ_CHECK(isFlag(d->info.CanDate) && isFlag(d->info.CanTime) && isFlag(d->info.CanRouteNo) &&
                       isFlag(d->info.CanStopName) && isFlag(d->info.CanBarcode) &&
                       isFlag(d->info.BarcodeMode),
                   "capability flags are 0 or 1");
    K73_FUZZ_CHECK(d->companies.size() <= kTicketMaxCompanies, "at most 16 companies");
    K73_FUZZ_CHECK(d->items.size() <= static_cast<size_t>(kTicketMaxItems), "at most 200 items");
    K73_FUZZ_CHECK(d->info.StopRangeFrom <= d->info.StopRangeTo, "the stop range is in order");
    int barcodes = 0;
    for (const TicketItem &item : d->items)
        barcodes += item.kind == TicketItem::Kind::Barcode ? 1 : 0;
    K73_FUZZ_CHECK(d->info.CanBarcode == 1 ? barcodes == d->info.BarcodeCount : barcodes == 0,
                   "as many barcodes drawn as declared");

    QImage img(240, 130, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        renderTicket(*d, p,
                     TicketValues{QStringLiteral("停留所"), QStringLiteral("12-18-2026"),
                                  QStringLiteral("09:41:05"), 12, 7, 7, 0});
        renderTicket(*d, p, TicketValues{QString(), QString(), QString(), -5, -32768, 301, 99});
        renderTicket(*d, p,
                     TicketValues{QStringLiteral("県立医療センター東口前"), QStringLiteral("2019/04/30"),
                                  QStringLiteral("23:59"), 999999, 32767, 1, 1});
    }
    K73_FUZZ_CHECK(img.size() == QSize(240, 130), "drawing leaves the picture's size");
    return 0;
}
