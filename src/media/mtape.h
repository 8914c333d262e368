#pragma once
// mdlM_Tape: the announcement data of the current route, loaded from the
// route's announcement file at every route reset and walked through by the
// tape buttons.
//
// The announcement file is <folder><route>tp.csv, code page 932 text, one
// announcement per line: three comma-separated fields, the text, the step flag
// and the sound flag:
//
//   "次は、市役所前です。",1,1
//   お降りの方はお知らせください。,0,0
//
// Reading rules:
//  - Lines end with CR LF (LF and a lone CR are accepted too). A line end after
//    the last line does not start another line.
//  - A comma or the end of a line ends a field; blanks (spaces, tabs) before a
//    field are skipped, and blanks at the end of an unquoted field dropped.
//  - A field beginning with a double quote runs to the next double quote, so
//    it may hold commas; a doubled quote inside it stands for one quote. Text
//    between the closing quote and the next comma is ignored. A quote left
//    open ends at the end of the line.
//  - The two numbers are decimal integers (an optional sign, no fraction) that
//    fit 16 bits; an empty number field reads as 0. Anything else fails.
//  - Fields are taken three at a time across line ends, so a line with too
//    few or too many fields shifts the records after it.
//  - A blank line (nothing but blanks) met between records is an empty
//    announcement (empty text, both flags 0), so that entry numbers follow the
//    file's lines; inside an unfinished record it is skipped.
//  - Every line counts towards TapeCount. A load fails when the file is
//    missing or unreadable, has no line or only blank lines, a number field is
//    bad, the last record is incomplete, or there are more records than lines.
//
// A failed load shows nothing, switches the speech group off and leaves an
// empty table (TapeCount 0, TapePos 0): the previous route's announcements
// never play on the new route, and the tape cannot walk past the end.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace k73 {

struct TapeLine {
    QString LineText;
    int16_t StepFlag = 0;  // 1: moving the tape onto this entry also steps the board
    int16_t SoundFlag = 0; // 1, 2, 3: the pre-announcement sound to play

    bool operator==(const TapeLine &) const = default;
};

// Entries 1 to TapeCount, stored 0-based.
using AnnouncementTable = std::vector<TapeLine>;

// The loaded announcements (read-only; use the accessors below).
const AnnouncementTable &announcementTable();

// The announcements of a route with the tape's place in them.
struct TapeState {
    AnnouncementTable table; // TapeCount is its size
    int32_t pos = 0;         // TapePos: the entry last spoken, 0 before the first
};

// The program's one tape, which LoadTapeData fills and the Get/Set functions
// below read and move (the route session of the program works on it too).
TapeState &tapeState();

// What reading a route's announcement file came to.
enum class TapeFileStatus {
    NotRead, // "Windows Vista": the file is not read, the tape stays as it was
    Loaded,  // *table holds the file's entries
    Failed,  // missing, unreadable or not loadable by the rules above
};

// Reads <folder><route>tp.csv as LoadTapeData does, without touching the
// program's tape or the speech group.
TapeFileStatus readTapeFile(const QString &folder, const QString &route, AnnouncementTable *table);
// The same for an announcement file given by its path.
TapeFileStatus readTapeFileAt(const QString &path, AnnouncementTable *table);

// Parses the contents of an announcement file (already decoded from code page
// 932) by the rules above. Returns nothing when the text does not load.
std::optional<AnnouncementTable> parseTapeText(const QString &text);

// Loads <folder>/<route>tp.csv (see TapeFilePath), or the one file of the
// folder whose name matches it ignoring case, such as "12Tp.csv"; route is
// the plain decimal route number ("12").
void LoadTapeData(const QString &folder, const QString &route);

// The load of LoadTapeData on the bytes of an announcement file held in
// memory; true when they loaded.
bool LoadTapeBytes(const QByteArray &bytes);

// The file LoadTapeData reads: the folder as FolderWithSeparator gives it (a
// trailing "/" or backslash accepted, "/" added otherwise), the route and
// "tp.csv".
QString TapeFilePath(const QString &folder, const QString &route);

int32_t GetTapeCount();
int32_t GetTapePos();
// Moves the tape (for the tape controls). The value is stored as given; the
// entry accessors answer 0 or an empty text outside 1 to TapeCount.
void SetTapePos(int32_t n);

// The entry's flags or text; 0 (empty) when n is below 1 or above TapeCount.
int16_t GetTapeSoundFlag(int32_t n);
int16_t GetTapeStepFlag(int32_t n);
QString GetTapeLine(int32_t n);

// -1 when a file (not a folder) exists at path, 0 otherwise.
int16_t FileExists(const QString &path);

// The control panel's switch of the speech group: LoadTapeData calls it with
// true after a successful load while speech is available (the group and its
// four buttons are switched on) and with false after every failed load (the
// group is switched off, the buttons keep their own state). Pass an empty
// function to remove it.
void setTapeGroupSwitch(std::function<void(bool on)> onSwitch);

} // namespace k73
