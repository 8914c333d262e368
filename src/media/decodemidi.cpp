// MIDI files are rendered ahead of time into a PcmBuffer with FluidSynth: the
// synthesiser runs without an audio driver, the player is clocked by the
// samples we ask for, so a short chime renders in a few milliseconds.

#include "media/decode.h"
#include "media/medialibraries.h"
#include "media/midilength.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace k73 {

namespace {

uint32_t be32(const QByteArray &d, qsizetype at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3]));
}
uint32_t le32(const QByteArray &d, qsizetype at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at]));
}
uint16_t be16(const QByteArray &d, qsizetype at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(d[at]) << 8) | static_cast<uint8_t>(d[at + 1]));
}

// The Standard MIDI File inside data: data itself, or the "data" chunk of a
// RIFF RMID file. Empty when there is none.
QByteArray standardMidiFile(const QByteArray &data) {
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "RMID") {
        qsizetype at = 12;
        while (at + 8 <= data.size()) {
            const uint32_t len = le32(data, at + 4);
            if (data.mid(at, 4) == "data")
                return len <= static_cast<uint64_t>(data.size() - at - 8) ? data.mid(at + 8, len)
                                                                          : QByteArray();
            at += 8 + static_cast<qsizetype>(len) + (len & 1);
        }
        return {};
    }
    return data;
}

bool validSmf(const QByteArray &smf) {
    if (smf.size() < 14 || !smf.startsWith("MThd"))
        return false;
    const uint32_t headerLen = be32(smf, 4);
    if (headerLen < 6 || headerLen > static_cast<uint32_t>(smf.size() - 8))
        return false;
    const uint16_t format = be16(smf, 8);
    const uint16_t tracks = be16(smf, 10);
    const uint16_t division = be16(smf, 12);
    if (format > 2 || tracks == 0 || division == 0)
        return false;
    // At least one track chunk must follow the header.
    const qsizetype first = 8 + static_cast<qsizetype>(headerLen);
    return smf.indexOf("MTrk", first) >= first;
}

constexpr int kQuietPeak = 104; // -50 dBFS

// A short linear fade over the end, so that a cut tail does not click.
void fadeOut(std::vector<int16_t> &samples) {
    const size_t n = std::min(samples.size(), static_cast<size_t>(kMixerRate / 33) * kMixerChannels);
    int16_t *tail = samples.data() + (samples.size() - n);
    for (size_t i = 0; i < n; ++i)
        tail[i] = static_cast<int16_t>(tail[i] * static_cast<double>(n - i) / static_cast<double>(n));
}

// FluidSynth talks on stderr by default; media failures are silent here.
void silenceFluidLog(const FluidSynthLibrary &fs) {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fs.fluid_set_log_function(level, nullptr, nullptr);
}

// The synthesiser with its soundfont is made for each rendering and freed
// right after it: rendered sounds are cached, so it is needed seldom, and the
// soundfont's samples are the largest block of memory the program would hold.
// Renders are serialised.
class MidiSynth {
  public:
    ~MidiSynth() { release(); }

    std::shared_ptr<PcmBuffer> render(const QByteArray &smf) {
        std::lock_guard<std::mutex> lock(mutex_);
        struct Release {
            MidiSynth *self;
            ~Release() { self->release(); }
        } release{this};
        if (!ensureSynth())
            return nullptr; // no soundfont, or no FluidSynth
        fluid_player_t *player = fs_->new_fluid_player(synth_);
        if (!player)
            return nullptr;
        auto result = std::make_shared<PcmBuffer>();
        result->sampleRate = kMixerRate;
        result->channels = kMixerChannels;
        bool reachedEvents = false;
        if (fs_->fluid_player_add_mem(player, smf.constData(), static_cast<size_t>(smf.size())) == FLUID_OK &&
            fs_->fluid_player_play(player) == FLUID_OK) {
            constexpr int kBlock = 512;
            const int64_t maxFrames = static_cast<int64_t>(kMixerRate) * kMaxDecodeSeconds;
            const int64_t maxTail = static_cast<int64_t>(kMixerRate) * kMidiMaxTailMs / 1000;
            int16_t block[kBlock * 2];
            int64_t frames = 0;
            int64_t eventsEndedAt = -1;
            // When the last event falls, from the file itself: the player's
            // own end report comes late.
            const std::optional<int64_t> length = midiLengthMicros(smf);
            const int64_t lastEventFrame = length ? *length * kMixerRate / 1000000 : -1;
            while (frames < maxFrames) {
                if (fs_->fluid_synth_write_s16(synth_, kBlock, block, 0, 2, block, 1, 2) != FLUID_OK)
                    break;
                result->samples.insert(result->samples.end(), block, block + kBlock * 2);
                frames += kBlock;
                const int total = fs_->fluid_player_get_total_ticks(player);
                const int now = fs_->fluid_player_get_current_tick(player);
                if (total > 0)
                    reachedEvents = true;
                // Without a readable length, the player's status and tick
                // position say when the music is over.
                const bool eventsOver = lastEventFrame >= 0
                                            ? frames >= lastEventFrame
                                            : fs_->fluid_player_get_status(player) == FLUID_PLAYER_DONE ||
                                                  (total > 0 && now >= total);
                if (!eventsOver)
                    continue;
                if (eventsEndedAt < 0)
                    eventsEndedAt = lastEventFrame >= 0 ? lastEventFrame : frames;
                // Released notes of some instruments ring on quietly for
                // seconds: the sound is over once it has faded to -50 dB, or
                // faded out kMidiMaxTailMs after the last event.
                int peak = 0;
                for (int16_t v : block)
                    peak = std::max(peak, std::abs(static_cast<int>(v)));
                if (fs_->fluid_synth_get_active_voice_count(synth_) == 0 || peak < kQuietPeak)
                    break;
                if (frames - eventsEndedAt >= maxTail) {
                    result->samples.resize(static_cast<size_t>(eventsEndedAt + maxTail) * kMixerChannels);
                    fadeOut(result->samples);
                    break;
                }
            }
        }
        fs_->fluid_player_stop(player);
        fs_->delete_fluid_player(player);
        // Silence held notes and clear the effects so the next file starts clean.
        fs_->fluid_synth_system_reset(synth_);
        if (!reachedEvents)
            return nullptr; // the player could not read the file
        return result;
    }

  private:
    void release() {
        if (synth_)
            fs_->delete_fluid_synth(synth_);
        synth_ = nullptr;
        if (settings_)
            fs_->delete_fluid_settings(settings_);
        settings_ = nullptr;
#ifdef __GLIBC__
        // Hand the freed soundfont pages back to the system at once.
        malloc_trim(0);
#endif
    }

    bool ensureSynth() {
        const QString font = midiSoundfontPath();
        if (font.isEmpty())
            return false;
        fs_ = fluidSynthLibrary();
        if (!fs_)
            return false;
        silenceFluidLog(*fs_);
        settings_ = fs_->new_fluid_settings();
        if (!settings_)
            return false;
        fs_->fluid_settings_setnum(settings_, "synth.sample-rate", kMixerRate);
        // The default gain (0.2) is far quieter than WAV sounds at full scale.
        fs_->fluid_settings_setnum(settings_, "synth.gain", 0.8);
        fs_->fluid_settings_setint(settings_, "synth.lock-memory", 0);
        fs_->fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        fs_->fluid_settings_setstr(settings_, "player.timing-source", "sample");
        fs_->fluid_settings_setint(settings_, "player.reset-synth", 1);
        fs_->fluid_settings_setint(settings_, "midi.autoconnect", 0);
        synth_ = fs_->new_fluid_synth(settings_);
        if (!synth_)
            return false;
        const QByteArray name = QFile::encodeName(font);
        if (fs_->fluid_synth_sfload(synth_, name.constData(), 1) == FLUID_FAILED) {
            fs_->delete_fluid_synth(synth_);
            synth_ = nullptr;
            return false;
        }
        return true;
    }

    std::mutex mutex_;
    const FluidSynthLibrary *fs_ = nullptr; // set by the first rendering
    fluid_settings_t *settings_ = nullptr;
    fluid_synth_t *synth_ = nullptr;
};

MidiSynth &midiSynth() {
    static MidiSynth synth;
    return synth;
}

} // namespace

QString smallestSoundfont(const QStringList &generalMidi, const QStringList &generalStandard) {
    auto smallest = [](const QStringList &candidates) {
        QString best;
        qint64 bestSize = 0;
        for (const QString &c : candidates) {
            const QFileInfo info(c);
            if (info.isFile() && info.size() > 0 && (best.isEmpty() || info.size() < bestSize)) {
                best = info.filePath();
                bestSize = info.size();
            }
        }
        return best;
    };
    const QString gm = smallest(generalMidi);
    return gm.isEmpty() ? smallest(generalStandard) : gm;
}

QString midiSoundfontPath() {
    // The whole soundfont is held in memory while a file is rendered, and the
    // board's chimes need no more than the small ones offer.
    static const QStringList generalMidi = {
        QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"),
        QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
        QStringLiteral("/usr/share/soundfonts/default.sf2"),
        QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
        QStringLiteral("/usr/share/soundfonts/FluidR3_GM.sf2"),
    };
    // A General Standard soundfont plays General MIDI too: the last resort.
    static const QStringList generalStandard = {QStringLiteral("/usr/share/sounds/sf2/FluidR3_GS.sf2")};
    return smallestSoundfont(generalMidi, generalStandard);
}

bool looksLikeMidi(const QByteArray &data) {
    return validSmf(standardMidiFile(data));
}

std::shared_ptr<PcmBuffer> renderMidi(const QByteArray &data) {
    const QByteArray smf = standardMidiFile(data);
    if (!validSmf(smf))
        return nullptr;
    return midiSynth().render(smf);
}

namespace detail {
void touchMidiSynth() {
    midiSynth();
}
} // namespace detail

} // namespace k73
