#include "media/midilength.h"

#include <algorithm>
#include <map>

namespace k73 {
namespace {

class Reader {
  public:
    Reader(const QByteArray &d, qsizetype at, qsizetype end) : d_(d), at_(at), end_(end) {}
    bool atEnd() const { return at_ >= end_; }
    bool byte(uint8_t &out) {
        if (at_ >= end_)
            return false;
        out = static_cast<uint8_t>(d_[at_++]);
        return true;
    }
    bool peek(uint8_t &out) const {
        if (at_ >= end_)
            return false;
        out = static_cast<uint8_t>(d_[at_]);
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    bool varLen(uint32_t &out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = 0;
            if (!byte(b))
                return false;
            out = (out << 7) | (b & 0x7Fu);
            if ((b & 0x80u) == 0)
                return true;
        }
        return false;
    }
    bool skip(uint32_t n) {
        if (n > static_cast<uint64_t>(end_ - at_))
            return false;
        at_ += static_cast<qsizetype>(n);
        return true;
    }

  private:
    const QByteArray &d_;
    qsizetype at_;
    qsizetype end_;
};

uint32_t be(const QByteArray &d, qsizetype at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<uint8_t>(d[at + i]);
    return v;
}

// Data bytes of a channel message with this status.
int dataBytes(uint8_t status) {
    const uint8_t kind = status & 0xF0u;
    return kind == 0xC0u || kind == 0xD0u ? 1 : 2;
}

// Reads one track: its tempo changes (tick -> microseconds per quarter note)
// and the tick of its last event. False when the track is damaged. Running
// status survives meta and system-exclusive events, as most players read it.
bool readTrack(Reader r, std::map<uint64_t, uint32_t> &tempos, uint64_t &lastTick) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!r.atEnd()) {
        uint32_t delta = 0;
        if (!r.varLen(delta))
            return false;
        tick += delta;
        uint8_t status = 0;
        if (!r.peek(status))
            return false;
        if (status & 0x80u)
            r.byte(status);
        else if (running == 0)
            return false; // data without a status
        else
            status = running;
        if (status == 0xFFu) {
            uint8_t type = 0;
            uint32_t len = 0;
            if (!r.byte(type) || !r.varLen(len))
                return false;
            if (type == 0x51 && len == 3) {
                uint8_t t[3] = {};
                if (!r.byte(t[0]) || !r.byte(t[1]) || !r.byte(t[2]))
                    return false;
                tempos[tick] = (uint32_t{t[0]} << 16) | (uint32_t{t[1]} << 8) | t[2];
            } else if (!r.skip(len)) {
                return false;
            }
            lastTick = std::max(lastTick, tick);
            if (type == 0x2F)
                return true;
        } else if (status == 0xF0u || status == 0xF7u) {
            uint32_t len = 0;
            if (!r.varLen(len) || !r.skip(len))
                return false;
            lastTick = std::max(lastTick, tick);
        } else if (status >= 0xF0u) {
            return false; // system messages do not occur in files
        } else {
            if (!r.skip(static_cast<uint32_t>(dataBytes(status))))
                return false;
            lastTick = std::max(lastTick, tick);
            running = status;
        }
    }
    return true; // a track without End of Track still ends here
}

} // namespace

std::optional<int64_t> midiLengthMicros(const QByteArray &smf) {
    if (smf.size() < 14 || !smf.startsWith("MThd"))
        return std::nullopt;
    const uint32_t headerLen = be(smf, 4, 4);
    if (headerLen < 6 || headerLen > static_cast<uint64_t>(smf.size() - 8))
        return std::nullopt;
    const uint32_t division = be(smf, 12, 2);
    if (division == 0)
        return std::nullopt;

    std::map<uint64_t, uint32_t> tempos;
    uint64_t lastTick = 0;
    qsizetype at = 8 + static_cast<qsizetype>(headerLen);
    int tracks = 0;
    while (at + 8 <= smf.size()) {
        const uint32_t len = be(smf, at + 4, 4);
        if (len > static_cast<uint64_t>(smf.size() - at - 8))
            return std::nullopt;
        if (smf.mid(at, 4) == "MTrk") {
            if (!readTrack(Reader(smf, at + 8, at + 8 + static_cast<qsizetype>(len)), tempos, lastTick))
                return std::nullopt;
            ++tracks;
        }
        at += 8 + static_cast<qsizetype>(len);
    }
    if (tracks == 0)
        return std::nullopt;

    if (division & 0x8000u) {
        // SMPTE time: frames per second (negative, 29 meaning 29.97) and
        // ticks per frame.
        const int fps = 256 - static_cast<int>(division >> 8);
        const int perFrame = static_cast<int>(division & 0xFFu);
        if (fps <= 0 || perFrame == 0)
            return std::nullopt;
        const double frameRate = fps == 29 ? 30000.0 / 1001.0 : fps;
        return static_cast<int64_t>(static_cast<double>(lastTick) * 1e6 / (frameRate * perFrame));
    }
    // Ticks per quarter note, 120 beats per minute until the first tempo.
    double micros = 0;
    uint64_t tick = 0;
    double perTick = 500000.0 / division;
    for (const auto &[when, tempo] : tempos) {
        if (when >= lastTick)
            break;
        micros += static_cast<double>(when - tick) * perTick;
        tick = when;
        perTick = static_cast<double>(tempo) / division;
    }
    micros += static_cast<double>(lastTick - tick) * perTick;
    return static_cast<int64_t>(micros);
}

} // namespace k73
