// Writes the bundled sample sounds of the fare board: the route-setting chime,
// the key click, the stepping chime (WAV and MIDI) and the pre-announcement
// chime (MP3). Everything is synthesised here, so the sounds are our own.
//
//   k73_soundgen <folder>              the sample sounds
//   k73_soundgen --fixtures <folder>   the small test fixtures
//
// Exit code 0 when every file was written.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Mono {
    int rate = 44100;
    std::vector<float> samples;

    void ensure(size_t n) {
        if (samples.size() < n)
            samples.resize(n, 0.0f);
    }
};

double noteHz(int midiNote) {
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// A struck bell-like tone: a few inharmonic partials with exponential decay
// and a short attack so that the onset does not click.
void addBell(Mono &m, double startS, int midiNote, double lengthS, double gain, double decayS) {
    const double f = noteHz(midiNote);
    const struct {
        double ratio, level, decay;
    } partials[] = {{1.0, 1.0, 1.0}, {2.0, 0.35, 0.6}, {3.0, 0.12, 0.4}, {4.2, 0.06, 0.25}};
    const size_t first = static_cast<size_t>(startS * m.rate);
    const size_t count = static_cast<size_t>(lengthS * m.rate);
    m.ensure(first + count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / m.rate;
        const double attack = std::min(1.0, t / 0.004);
        // Fade the last 30 ms so the tone ends cleanly even if cut short.
        const double release = std::min(1.0, (lengthS - t) / 0.03);
        double v = 0.0;
        for (const auto &p : partials)
            v += p.level * std::exp(-t / (decayS * p.decay)) * std::sin(2.0 * kPi * f * p.ratio * t);
        m.samples[first + i] += static_cast<float>(gain * attack * release * v);
    }
}

void normalise(Mono &m, double peak) {
    float top = 0.0f;
    for (float s : m.samples)
        top = std::max(top, std::fabs(s));
    if (top <= 0.0f)
        return;
    const float k = static_cast<float>(peak / top);
    for (float &s : m.samples)
        s *= k;
}

bool writeSound(const std::string &path, const Mono &m, int format) {
    SF_INFO info{};
    info.samplerate = m.rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "soundgen: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t n = static_cast<sf_count_t>(m.samples.size());
    const sf_count_t written = sf_writef_float(f, m.samples.data(), n);
    const int err = sf_close(f);
    if (written != n || err != 0) {
        std::fprintf(stderr, "soundgen: short write on %s\n", path.c_str());
        return false;
    }
    return true;
}

bool writeWav(const std::string &path, const Mono &m) {
    return writeSound(path, m, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

bool writeMp3(const std::string &path, const Mono &m) {
    return writeSound(path, m, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

// ---- Standard MIDI File, format 0 ------------------------------------------------

struct MidiNote {
    uint32_t startTick;
    uint32_t lengthTicks;
    uint8_t key;
    uint8_t velocity;
};

void putVarLen(std::vector<uint8_t> &out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while ((v >>= 7) != 0)
        bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0)
        out.push_back(bytes[--n]);
}

void putBE(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// One track on channel 0 with the given General MIDI program (0-based), 480
// ticks per quarter note at 120 beats per minute (one tick = 1/960 s).
bool writeMidi(const std::string &path, uint8_t program, std::vector<MidiNote> notes, uint32_t endTick) {
    struct Event {
        uint32_t tick;
        uint8_t status, a, b;
    };
    std::vector<Event> events;
    for (const MidiNote &n : notes) {
        events.push_back({n.startTick, 0x90, n.key, n.velocity});
        events.push_back({n.startTick + n.lengthTicks, 0x80, n.key, 64});
    }
    // Note-offs before note-ons at the same tick.
    std::stable_sort(events.begin(), events.end(), [](const Event &x, const Event &y) {
        return x.tick != y.tick ? x.tick < y.tick : (x.status == 0x80 && y.status == 0x90);
    });

    std::vector<uint8_t> track;
    // Tempo: 500000 microseconds per quarter note.
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    track.insert(track.end(), {0x00, 0xC0, program});
    track.insert(track.end(), {0x00, 0xB0, 0x07, 110}); // channel volume
    uint32_t now = 0;
    for (const Event &e : events) {
        putVarLen(track, e.tick - now);
        now = e.tick;
        track.insert(track.end(), {e.status, e.a, e.b});
    }
    putVarLen(track, endTick > now ? endTick - now : 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file;
    file.insert(file.end(), {'M', 'T', 'h', 'd'});
    putBE(file, 6, 4);
    putBE(file, 0, 2);   // format 0
    putBE(file, 1, 2);   // one track
    putBE(file, 480, 2); // ticks per quarter note
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBE(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// ---- the sounds ------------------------------------------------------------------------

// Route setting: a bright two-tone "pin-pon".
Mono routeChime() {
    Mono m;
    addBell(m, 0.00, 88, 0.70, 0.8, 0.45); // E6
    addBell(m, 0.36, 84, 0.90, 0.8, 0.55); // C6
    normalise(m, 0.7);
    return m;
}

// Keypad press: a short, dry click.
Mono keyClick() {
    Mono m;
    const size_t n = static_cast<size_t>(0.030 * m.rate);
    m.ensure(n);
    std::mt19937 rng(73);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / m.rate;
        const double env = std::exp(-t / 0.004);
        const double tone = std::sin(2.0 * kPi * 2400.0 * t);
        m.samples[i] = static_cast<float>(env * (0.7 * tone + 0.3 * noise(rng)));
    }
    normalise(m, 0.6);
    return m;
}

// Stepping to the next stop: three falling notes.
Mono stepChime() {
    Mono m;
    addBell(m, 0.00, 79, 0.45, 0.7, 0.30); // G5
    addBell(m, 0.18, 76, 0.45, 0.7, 0.30); // E5
    addBell(m, 0.36, 72, 0.60, 0.7, 0.40); // C5
    normalise(m, 0.7);
    return m;
}

// Before a spoken announcement: four rising notes, the last one held.
Mono announceChime() {
    Mono m;
    addBell(m, 0.00, 72, 0.60, 0.6, 0.40); // C5
    addBell(m, 0.25, 76, 0.60, 0.6, 0.40); // E5
    addBell(m, 0.50, 79, 0.60, 0.6, 0.40); // G5
    addBell(m, 0.75, 84, 1.20, 0.7, 0.70); // C6
    normalise(m, 0.7);
    return m;
}

// ---- test fixtures ----------------------------------------------------------------------

// A plain sine of known length at a rate other than the mixer's.
Mono sineTone(int rate, double hz, double lengthS, double level) {
    Mono m;
    m.rate = rate;
    const size_t n = static_cast<size_t>(std::lround(lengthS * rate));
    m.ensure(n);
    for (size_t i = 0; i < n; ++i)
        m.samples[i] = static_cast<float>(level * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
    return m;
}

bool writeSamples(const std::filesystem::path &dir) {
    bool ok = true;
    ok &= writeWav((dir / "route.wav").string(), routeChime());
    ok &= writeWav((dir / "key.wav").string(), keyClick());
    ok &= writeWav((dir / "step.wav").string(), stepChime());
    ok &= writeMp3((dir / "announce.mp3").string(), announceChime());
    // Tubular bells: E5 then C5, the second one held a little longer.
    ok &= writeMidi((dir / "step.mid").string(), 14, {{0, 360, 76, 100}, {360, 720, 72, 100}}, 1080);
    return ok;
}

bool writeFixtures(const std::filesystem::path &dir) {
    bool ok = true;
    // 300 ms at 22050 Hz mono: the mixer resamples it to 13230 frames.
    ok &= writeWav((dir / "tone.wav").string(), sineTone(22050, 440.0, 0.300, 0.5));
    ok &= writeMp3((dir / "tone.mp3").string(), sineTone(44100, 660.0, 0.400, 0.5));
    // Glockenspiel, two notes of 240 ticks (250 ms) each: the notes end at 500 ms.
    ok &= writeMidi((dir / "chime.mid").string(), 9, {{0, 240, 76, 110}, {240, 240, 72, 110}}, 480);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    bool fixtures = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixtures") == 0)
            fixtures = true;
        else
            folder = argv[i];
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: k73_soundgen [--fixtures] <folder>\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "soundgen: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    const bool ok = fixtures ? writeFixtures(folder) : writeSamples(folder);
    return ok ? 0 : 1;
}
