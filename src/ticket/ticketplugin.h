#pragma once
// The ticket plug-in host: the four calls through which the options page and
// the preview step use a ticket plug-in (".4SP"). The plug-in is a ticket
// description that this host reads and draws (ticket/ticketdescription.h);
// every call takes the plug-in's path and reads the file afresh, as the page
// keeps nothing but the path.

#include "ticket/ticketdescription.h"

#include <QString>

#include <cstdint>

class QComboBox;
class QPainter;
class QPlainTextEdit;

namespace k73 {

// The route number handed to the plug-in: the numeric value of the route text
// rounded to a 32-bit integer (halves to even), 0 for a text that is no number.
int32_t routeNumberValue(const QString &routeText);

// Fills info from the plug-in; 0 when the file is not a valid ticket
// description (info is then left as it was), 1 otherwise.
int32_t Kvx4_GetPlgInfo(const QString &path, PlgInfo &info);

// Writes the plug-in's notes into the box (nothing for an invalid file).
void Kvx4_SetPlgComment(const QString &path, QPlainTextEdit *box);

// Adds the plug-in's company names to the list (nothing for an invalid file).
void Kvx4_SetCorpAddList(const QString &path, QComboBox *list);

// Draws the ticket for one stop. route is the route number, seiriNo the stop's
// ticket number, row its 1-based row, company the index of the chosen company
// (-1 for none). Returns 1 when a ticket was drawn, 0 when the path is empty
// or not a valid description (nothing is drawn then).
int32_t Kvx4_DrawSeiriken(const QString &path, QPainter &dc, const QString &stopName, const QString &date,
                          const QString &time, int32_t route, int16_t seiriNo, int16_t row, int32_t company);

} // namespace k73
