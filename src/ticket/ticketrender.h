#pragma once
// Draws a parsed ticket description onto any QPainter: texts with their
// placeholders filled in, lines, rectangles, frames and barcodes. Coordinates
// are pixels of the preview pane; a caller that wants a larger picture scales
// the painter. Barcodes are encoded by zint and drawn as whole-pixel modules,
// so that a scanner (or a test) can read them back.

#include "ticket/ticketdescription.h"

#include <QPainter>
#include <QString>

#include <cstdint>
#include <vector>

namespace k73 {

// The name zint's library is opened by (its soname), for tests that replace it.
extern const char *const kZintSoname;

// Modules kept clear on each side of a barcode, inside its box.
inline constexpr int kTicketQuietModules = 10;

// What the host hands the description for one ticket.
struct TicketValues {
    QString stopName;
    QString date;
    QString time;
    int32_t route = 0;
    int16_t seiriNo = 0;
    int16_t row = 0;
    int32_t company = -1; // index into the description's companies, -1 for none
};

// Fills in a pattern. outOfRange (when given) is set when a route or stop
// code lies outside the description's declared ranges; the code is then left
// out of the text.
QString expandPattern(const Pattern &pattern, const TicketDescription &desc, const TicketItem &item,
                      const TicketValues &values, bool *outOfRange = nullptr);

// The modules of one barcode: true for a bar, one entry per module, without
// quiet zones. Empty with a reason when zint refuses the data or cannot be
// opened (it is loaded by the first barcode).
std::vector<bool> barcodeModules(BarcodeSymbology symbology, const QString &data, QString *reason = nullptr);

// Draws the whole ticket. The background is left as it is (the pane is
// cleared to white before).
void renderTicket(const TicketDescription &desc, QPainter &painter, const TicketValues &values);

// The face used for texts that name none.
QString defaultTicketFont();

} // namespace k73
