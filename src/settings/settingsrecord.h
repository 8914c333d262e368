#pragma once
// The settings file's record and its byte layout. The record is only a
// staging area between the windows' controls (where the live settings are)
// and the file: it is filled right before a save and pushed into the controls
// right after a load.
//
// Layout, in this order with no padding, header or checksum, integers
// little-endian: DirInfo, PanelInfo, DegitInfo, ChimeiInfo, SoundInfo,
// SeirikenInfo, CtrlDataInfo, FormInfo, CustomColors (17 x int32), the count
// field (int16, always 12) and twelve DegitSet entries (3 x int16 each).
// A text is an unsigned 16-bit byte count and that many code page 932 bytes.
// With every text empty the file is 310 bytes long.

#include "board/boardlook.h"
#include "platform/seam.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace k73 {

// Data folders.
struct DirInfoSection {
    QString FareDataDir;
    QString TapeDataDir;
    bool operator==(const DirInfoSection &) const = default;
};

// Panel pictures and ticket-number labels. Flags are -1 (chosen) or 0, checks
// 0 or 1, indexes 0-based list positions (-1 none).
struct PanelInfoSection {
    int16_t UseSeiriNum = 0;
    std::array<int32_t, 3> SeiriNumColor{};
    int16_t SeiriNumStyle = 0;
    int16_t SeiriNumZero = 0;
    int16_t PanelAuto = 0;
    int16_t PanelEach = 0;
    int16_t PanelOffBuiltin = 0;
    int16_t PanelOffUser = 0;
    int16_t PanelOn1Builtin = 0;
    int16_t PanelOn1User = 0;
    int16_t PanelOn2Builtin = 0;
    int16_t PanelOn2User = 0;
    std::array<QString, 3> PanelFile;
    bool operator==(const PanelInfoSection &) const = default;
};

// Colours of the digit elements and the information numbers.
struct DegitInfoSection {
    int32_t BackColor = 0;
    int32_t BaseForeColor = 0;
    int32_t DegitForeColor = 0;
    int16_t InfoStopOn = 0;
    int16_t InfoStopPos = 0;
    int16_t InfoStopFrom0 = 0;
    int16_t InfoSeiriOn = 0;
    int16_t InfoSeiriPos = 0;
    int16_t InfoRouteOn = 0;
    int16_t InfoRoutePos = 0;
    int16_t InfoColOn = 0;
    int16_t InfoColNo = 0;
    int16_t InfoColPos = 0;
    bool operator==(const DegitInfoSection &) const = default;
};

// The stop-name element.
struct ChimeiInfoSection {
    int32_t BackColor = 0;
    int32_t ForeColor = 0;
    int16_t FontMode = 0;
    int16_t FontBold = 0;
    bool operator==(const ChimeiInfoSection &) const = default;
};

// Sounds and their rules.
struct SoundInfoSection {
    QString SndRoute;
    QString SndReset;
    int16_t StepAlways = 0;
    int16_t StepByColumn = 0;
    int16_t StepSync = 0;
    int16_t StepAsync = 0;
    QString SndStep;
    int16_t StepColumn = 0;
    QString SndStep1;
    QString SndStep2;
    QString SndStep3;
    int16_t TapeAlways = 0;
    int16_t TapeByFlag = 0;
    int16_t TapeSync = 0;
    int16_t TapeAsync = 0;
    QString SndTape;
    QString SndTape1;
    QString SndTape2;
    QString SndTape3;
    bool operator==(const SoundInfoSection &) const = default;
};

// Ticket preview.
struct SeirikenInfoSection {
    int16_t UseSeiriPrev = 0;
    QString SeiriPlgDir;
    int16_t DatePrint = 0;
    int16_t DateRoute = 0;
    int16_t DateFixed = 0;
    QString FixedDate; // "yyyy/mm/dd"
    bool operator==(const SeirikenInfoSection &) const = default;
};

// Control panel state. Positions are in twips.
struct CtrlDataInfoSection {
    int16_t EntryPanel = 0;
    int32_t Speed = 0;
    int32_t ScrollStartWait = 0;
    int16_t LateNight = 0;
    int16_t PreviewOpen = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    bool operator==(const CtrlDataInfoSection &) const = default;
};

// Board position in twips.
struct FormInfoSection {
    int32_t Left = 0;
    int32_t Top = 0;
    bool operator==(const FormInfoSection &) const = default;
};

// Format of one fare display.
struct DegitSetEntry {
    int16_t Shift = 0;
    int16_t ZeroMode = 0;
    int16_t FillZero = 0;
    bool operator==(const DegitSetEntry &) const = default;
};

struct SettingsRecord {
    static constexpr int16_t kDegitCount = 12;

    DirInfoSection DirInfo;
    PanelInfoSection PanelInfo;
    DegitInfoSection DegitInfo;
    ChimeiInfoSection ChimeiInfo;
    SoundInfoSection SoundInfo;
    SeirikenInfoSection SeirikenInfo;
    CtrlDataInfoSection CtrlDataInfo;
    FormInfoSection FormInfo;
    // Kept for the colour dialogs; stored and restored, never interpreted.
    ::k73::CustomColors CustomColors{};
    // As read from a file; a save always writes kDegitCount.
    int16_t DegitCount = kDegitCount;
    // Entry i - 1 belongs to the fare display Degit(i).
    std::array<DegitSetEntry, kDegitCount> DegitSet{};

    bool operator==(const SettingsRecord &) const = default;
};

// Size of a file whose texts are all empty.
constexpr qsizetype kSettingsFixedSize = 310;
// Number of texts in the record.
constexpr int kSettingsTextCount = 17;
// The longest file the layout can describe (every text at its longest).
constexpr qsizetype kSettingsMaxSize = kSettingsFixedSize + kSettingsTextCount * 0xFFFF;

// The bytes of the file for a record. A text longer than 65535 code page 932
// bytes cannot be stored: Failure(59) is thrown and nothing is produced.
QByteArray encodeSettings(const SettingsRecord &record);

// The record held by the bytes of a file. Bytes after the last entry are
// ignored; the count field is read as it stands. Data that end before the
// layout does throw Failure(62) ("ファイルにこれ以上データがありません。").
SettingsRecord decodeSettings(const QByteArray &bytes);

// The values the controls hold after start-up when no settings file exists,
// which are what the first exit writes. The window positions (which depend on
// the screen) are 0 and the fixed ticket date (the day the program started)
// is empty; the caller fills them.
SettingsRecord settingsWithoutFile();

// What the board shows of a record's display options. backlight is the
// chosen backlight state 0 (OFF), 1 (ON1) or 2 (ON2), or -1 when none is
// chosen, which colours the ticket numbers black.
BoardLook boardLook(const SettingsRecord &record, int backlight);

} // namespace k73
