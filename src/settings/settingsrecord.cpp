/*
 * Turns a settings record into the bytes of its file and back, and supplies the start-up values
 * and the board's view of a record. eachField() holds the field order once for both directions:
 * encodeSettings() runs it with Encode, which passes each field to a Writer, and decodeSettings()
 * runs it with Decode, which fills each field from a Reader. Any failure is thrown out of the
 * walk, so no partial bytes or record reach the caller.
 */
#include "settings/settingsrecord.h"

#include "platform/countedtext.h"
#include "platform/failure.h"

#include <QtEndian>

namespace k73 {
namespace {

constexpr int kBadRecordLength = 59;

class Writer {
  public:
    void i16(int16_t v) {
        char b[2];
        qToLittleEndian<int16_t>(v, b);
        out_.append(b, 2);
    }
    void i32(int32_t v) {
        char b[4];
        qToLittleEndian<int32_t>(v, b);
        out_.append(b, 4);
    }
    void str(const QString &text) {
        const std::optional<QByteArray> counted = encodeCountedText(text);
        // No value means the text does not fit its 16-bit byte count. Throwing here gives up the
        // whole encoding, because a shortened text would be stored without notice.
        if (!counted)
            throw Failure(kBadRecordLength, QStringLiteral("レコード長が不正です。"));
        out_.append(*counted);
    }
    // Moves the buffer out, so it is called once, after the last field.
    QByteArray take() { return std::move(out_); }

  private:
    QByteArray out_;
};

// Reads fields in order and refuses to go past the end of the data.
class Reader {
  public:
    explicit Reader(const QByteArray &bytes) : data_(bytes) {}
    int16_t i16() { return qFromLittleEndian<int16_t>(take(2)); }
    int32_t i32() { return qFromLittleEndian<int32_t>(take(4)); }
    QString str() {
        // The decoder advances pos_ past the count and the text, so the next field starts right
        // behind them.
        const std::optional<QString> text = decodeCountedText(data_, pos_);
        if (!text)
            raiseFailure(err::InputPastEnd);
        return *text;
    }

  private:
    const char *take(qsizetype n) {
        // Compares with the bytes left, before pos_ moves. With 10 bytes and pos_ at 9, an i16
        // finds 1 byte left and throws.
        if (data_.size() - pos_ < n)
            raiseFailure(err::InputPastEnd);
        const char *p = data_.constData() + pos_;
        pos_ += n;
        return p;
    }
    // A reference, not a copy: the byte array must outlive the Reader. decodeSettings() meets this
    // with its own parameter.
    const QByteArray &data_;
    qsizetype pos_ = 0;
};

// One walk over the layout for both directions: F is called with every field
// in file order.
template <typename Record, typename F> void eachField(Record &r, F &&f) {
    f.str(r.DirInfo.FareDataDir);
    f.str(r.DirInfo.TapeDataDir);

    auto &p = r.PanelInfo;
    f.i16(p.UseSeiriNum);
    for (auto &c : p.SeiriNumColor)
        f.i32(c);
    f.i16(p.SeiriNumStyle);
    f.i16(p.SeiriNumZero);
    f.i16(p.PanelAuto);
    f.i16(p.PanelEach);
    f.i16(p.PanelOffBuiltin);
    f.i16(p.PanelOffUser);
    f.i16(p.PanelOn1Builtin);
    f.i16(p.PanelOn1User);
    f.i16(p.PanelOn2Builtin);
    f.i16(p.PanelOn2User);
    for (auto &file : p.PanelFile)
        f.str(file);

    auto &d = r.DegitInfo;
    f.i32(d.BackColor);
    f.i32(d.BaseForeColor);
    f.i32(d.DegitForeColor);
    f.i16(d.InfoStopOn);
    f.i16(d.InfoStopPos);
    f.i16(d.InfoStopFrom0);
    f.i16(d.InfoSeiriOn);
    f.i16(d.InfoSeiriPos);
    f.i16(d.InfoRouteOn);
    f.i16(d.InfoRoutePos);
    f.i16(d.InfoColOn);
    f.i16(d.InfoColNo);
    f.i16(d.InfoColPos);

    auto &c = r.ChimeiInfo;
    f.i32(c.BackColor);
    f.i32(c.ForeColor);
    f.i16(c.FontMode);
    f.i16(c.FontBold);

    auto &s = r.SoundInfo;
    f.str(s.SndRoute);
    f.str(s.SndReset);
    f.i16(s.StepAlways);
    f.i16(s.StepByColumn);
    f.i16(s.StepSync);
    f.i16(s.StepAsync);
    f.str(s.SndStep);
    f.i16(s.StepColumn);
    f.str(s.SndStep1);
    f.str(s.SndStep2);
    f.str(s.SndStep3);
    f.i16(s.TapeAlways);
    f.i16(s.TapeByFlag);
    f.i16(s.TapeSync);
    f.i16(s.TapeAsync);
    f.str(s.SndTape);
    f.str(s.SndTape1);
    f.str(s.SndTape2);
    f.str(s.SndTape3);

    auto &k = r.SeirikenInfo;
    f.i16(k.UseSeiriPrev);
    f.str(k.SeiriPlgDir);
    f.i16(k.DatePrint);
    f.i16(k.DateRoute);
    f.i16(k.DateFixed);
    f.str(k.FixedDate);

    auto &t = r.CtrlDataInfo;
    f.i16(t.EntryPanel);
    f.i32(t.Speed);
    f.i32(t.ScrollStartWait);
    f.i16(t.LateNight);
    f.i16(t.PreviewOpen);
    f.i32(t.Left);
    f.i32(t.Top);

    f.i32(r.FormInfo.Left);
    f.i32(r.FormInfo.Top);

    for (auto &colour : r.CustomColors)
        f.i32(colour);
    // The count does not steer the loop below: a file that says 5 is still read with all twelve
    // entries.
    f.count(r.DegitCount);
    for (auto &e : r.DegitSet) {
        f.i16(e.Shift);
        f.i16(e.ZeroMode);
        f.i16(e.FillZero);
    }
}

struct Encode {
    Writer w;
    void i16(int16_t v) { w.i16(v); }
    void i32(int32_t v) { w.i32(v); }
    void str(const QString &s) { w.str(s); }
    // Ignores the record's own count, so a record loaded with another number is saved with 12
    // again, matching the entries that follow.
    void count(int16_t) { w.i16(SettingsRecord::kDegitCount); }
};

// Has the same member names as Encode but takes references, so the one walk assigns the fields
// instead of writing them.
struct Decode {
    Reader r;
    void i16(int16_t &v) { v = r.i16(); }
    void i32(int32_t &v) { v = r.i32(); }
    void str(QString &s) { s = r.str(); }
    void count(int16_t &v) { v = r.i16(); }
};

} // namespace

QByteArray encodeSettings(const SettingsRecord &record) {
    Encode e;
    eachField(record, e);
    return e.w.take();
}

SettingsRecord decodeSettings(const QByteArray &bytes) {
    SettingsRecord record;
    Decode d{Reader(bytes)};
    eachField(record, d);
    return record;
}

// Fields not assigned here keep the zero or empty text of their initialisers. In each group of
// option flags exactly one is -1, the chosen one; a new default must keep that.
SettingsRecord settingsWithoutFile() {
    SettingsRecord r;
    auto &p = r.PanelInfo;
    p.UseSeiriNum = 1;
    // One colour for each backlight state 0, 1 and 2. The sums pack one byte per component, lowest
    // first: 192 + 255 * 256 + 192 * 65536 is 0xC0FFC0.
    p.SeiriNumColor = {0xFFFFFF, 192 + 255 * 256 + 192 * 65536, 255 + 192 * 256 + 128 * 65536};
    p.SeiriNumStyle = 0;
    p.SeiriNumZero = 0;
    p.PanelAuto = -1;
    p.PanelEach = 0;
    p.PanelOffBuiltin = -1;
    p.PanelOffUser = 0;
    p.PanelOn1Builtin = -1;
    p.PanelOn1User = 0;
    p.PanelOn2Builtin = -1;
    p.PanelOn2User = 0;

    auto &d = r.DegitInfo;
    d.BackColor = 0x808080;
    d.BaseForeColor = 0x969696;
    d.DegitForeColor = 0x72D2F8;

    r.ChimeiInfo.BackColor = 0x808080;
    r.ChimeiInfo.ForeColor = 0x00FFFF;
    // A list index, not a flag: -1 means that no entry is selected.
    r.ChimeiInfo.FontMode = -1;
    r.ChimeiInfo.FontBold = 0;

    auto &s = r.SoundInfo;
    // Two independent pairs: when the sound plays (StepAlways or StepByColumn) and how (StepSync
    // or StepAsync). The step sound defaults to asynchronous, the tape below to synchronous.
    s.StepAlways = -1;
    s.StepByColumn = 0;
    s.StepSync = 0;
    s.StepAsync = -1;
    s.StepColumn = 0;
    s.TapeAlways = -1;
    s.TapeByFlag = 0;
    s.TapeSync = -1;
    s.TapeAsync = 0;

    r.SeirikenInfo.DatePrint = -1;
    r.SeirikenInfo.DateRoute = 0;
    r.SeirikenInfo.DateFixed = 0;

    r.CtrlDataInfo.EntryPanel = 0;
    r.CtrlDataInfo.Speed = 1;
    r.CtrlDataInfo.ScrollStartWait = 0;
    return r;
}

BoardLook boardLook(const SettingsRecord &record, int backlight) {
    const PanelInfoSection &p = record.PanelInfo;
    BoardLook look;
    look.showLabels = p.UseSeiriNum != 0;
    look.labelStyle = p.SeiriNumStyle;
    look.labelLeadingZero = p.SeiriNumZero;
    // The range test comes before the cast, since -1 as size_t would index far outside the three
    // colours. State 2 takes the third colour; anything outside 0 to 2 gives 0, black.
    look.labelColor = backlight >= 0 && backlight <= 2 ? p.SeiriNumColor[static_cast<size_t>(backlight)] : 0;
    look.digitBackColor = record.DegitInfo.BackColor;
    look.digitBaseForeColor = record.DegitInfo.BaseForeColor;
    look.digitForeColor = record.DegitInfo.DegitForeColor;
    look.chimeiBackColor = record.ChimeiInfo.BackColor;
    look.chimeiForeColor = record.ChimeiInfo.ForeColor;
    look.chimeiFontMode = record.ChimeiInfo.FontMode;
    // Only exactly 1 counts as bold, unlike showLabels, which accepts any value but 0.
    look.chimeiFontBold = record.ChimeiInfo.FontBold == 1;
    return look;
}

} // namespace k73
