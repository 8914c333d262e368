/*
 * Runs espeak-ng behind one process-wide state and converts its samples to the format the mixer
 * takes. Rendering and phoneme lookup first make sure the engine has started, then hold the
 * runtime's mutex while they select a voice and call espeak-ng. During a rendering the samples
 * come back through a C callback, which finds the current sink through a pointer in the shared
 * state, so only one rendering can run at a time. Resampling at the end of the chain uses no
 * shared state and works on plain buffers.
 */
#include "media/speechsynth.h"

#include "media/medialibraries.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <numeric>
#include <vector>

namespace k73 {

namespace {

// Carries one rendering's sink and counters into the callback. The counters are in samples, and
// produced never passes limit, because the callback cuts the piece that would cross it.
struct Collector {
    const EspeakSynth::ChunkSink *sink = nullptr;
    size_t produced = 0;
    size_t limit = 0;
    bool truncated = false;
    bool stopped = false;
};

// espeak-ng's process-wide state.
struct Runtime {
    // Held for a whole rendering, since voice, collector and espeak-ng's parameters belong to the
    // process. ok, why and rate are written only during the single start and can be read without
    // it once initialize() has returned.
    std::mutex mutex;
    std::once_flag once;
    bool ok = false;
    QString why;
    int rate = 22050;
    QString voice;                  // the voice espeak-ng has loaded
    Collector *collector = nullptr; // the render in progress
};

// Built on first use, so no other static object's construction order matters.
Runtime &runtime() {
    static Runtime r;
    return r;
}

// Called by espeak-ng from inside espeak_ng_Synthesize, on the thread that holds the lock.
// Returning 0 continues and 1 ends the synthesis. A null wav marks the end of the output and
// carries no samples.
int synthCallback(short *wav, int count, espeak_EVENT *) {
    Collector *c = runtime().collector;
    if (!c || !wav || count <= 0)
        return 0;
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge room
    // if produced were past limit.
    const size_t room = c->limit > c->produced ? c->limit - c->produced : 0;
    const size_t n = std::min(room, static_cast<size_t>(count));
    c->produced += n;
    // With no room left the sink is not called at all, so it never receives an empty piece.
    if (n > 0 && !(*c->sink)(wav, static_cast<int>(n))) {
        c->stopped = true;
        return 1; // stop synthesis
    }
    // The piece did not fit. At 22050 Hz the limit is 22050 * 180 = 3969000 samples; with 3968500
    // produced, a piece of 1323 passes on 500 and ends the synthesis.
    if (n < static_cast<size_t>(count)) {
        c->truncated = true;
        return 1;
    }
    return 0;
}

QString statusText(espeak_ng_STATUS status) {
    char buf[256] = {};
    espeakLibrary()->espeak_ng_GetStatusCodeMessage(status, buf, sizeof buf);
    return QString::fromLocal8Bit(buf);
}

// Each step relies on the one before: data path, engine, output mode, callback, voice, rate. A
// failure returns early with ok still false and the reason in why.
void startRuntime(Runtime &r) {
    if (!espeakLibrary()) {
        r.why = QStringLiteral("espeak-ng cannot be loaded: %1").arg(QLatin1String(kEspeakSoname));
        return;
    }
    espeakLibrary()->espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeakLibrary()->espeak_ng_Initialize(&context);
    if (status != ENS_OK) {
        // On failure espeak-ng may have allocated the context, and this call releases it.
        espeakLibrary()->espeak_ng_ClearErrorContext(&context);
        r.why = QStringLiteral("espeak-ng cannot start: %1").arg(statusText(status));
        return;
    }
    status = espeakLibrary()->espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, EspeakSynth::kChunkMs,
                                                         nullptr);
    if (status != ENS_OK) {
        r.why = QStringLiteral("espeak-ng output cannot start: %1").arg(statusText(status));
        return;
    }
    espeakLibrary()->espeak_SetSynthCallback(synthCallback);
    status = espeakLibrary()->espeak_ng_SetVoiceByName("ja");
    if (status != ENS_OK) {
        r.why = QStringLiteral("espeak-ng has no Japanese voice: %1").arg(statusText(status));
        return;
    }
    r.voice = QStringLiteral("ja");
    r.rate = espeakLibrary()->espeak_ng_GetSampleRate();
    if (r.rate <= 0) {
        r.why = QStringLiteral("espeak-ng reports no sample rate");
        return;
    }
    // Set last, so ok means that every step succeeded; only then is the release at program end
    // registered.
    r.ok = true;
    // espeak-ng's buffers are released when the program ends.
    std::atexit([] { espeakLibrary()->espeak_ng_Terminate(); });
}

// Loads voice unless it is loaded already; falls back to "ja". Caller holds the lock.
bool selectVoice(Runtime &r, const QString &voice) {
    // Skips the reload when consecutive lines use the same voice.
    if (r.voice == voice)
        return true;
    if (espeakLibrary()->espeak_ng_SetVoiceByName(voice.toUtf8().constData()) == ENS_OK) {
        r.voice = voice;
        return true;
    }
    if (espeakLibrary()->espeak_ng_SetVoiceByName("ja") == ENS_OK) {
        // Records what is really loaded, not what was asked for. A later request for the unknown
        // name therefore tries it again, while a request for "ja" returns at once.
        r.voice = QStringLiteral("ja");
        return true;
    }
    // What is loaded is now uncertain, so the name is forgotten and the next request for a named
    // voice loads it afresh.
    r.voice.clear();
    return false;
}

// ---- resampling ----------------------------------------------------------------------

// Lanczos-windowed sinc.
double kernel(double x, double cutoff, int a) {
    // x is the distance in input samples. A cutoff below 1 stretches the kernel, which lowers the
    // highest frequency it passes.
    const double t = x * cutoff;
    // The formula would divide zero by zero here; its limit at the centre is cutoff.
    if (std::abs(x) < 1e-12)
        return cutoff;
    if (std::abs(t) >= a)
        return 0.0;
    const double pt = std::numbers::pi * t;
    return cutoff * std::sin(pt) / pt * std::sin(pt / a) / (pt / a);
}

// Converts one channel by the reduced ratio up/down. For 22050 to 44100 that is 2/1, for 48000 to
// 44100 it is 147/160. Equal rates and empty input come back unchanged.
std::vector<float> resampleChannel(const std::vector<float> &x, int from, int to) {
    if (from == to || x.empty())
        return x;
    const int g = std::gcd(from, to);
    const int64_t up = to / g, down = from / g;
    // Rounded up so that the tail is kept: 1000 samples from 48000 to 44100 Hz give 918.75, hence
    // 919.
    const int64_t outFrames = (static_cast<int64_t>(x.size()) * up + down - 1) / down;
    std::vector<float> y(static_cast<size_t>(outFrames));
    const int64_t n = static_cast<int64_t>(x.size());
    // Reads silence outside the input, which the interpolation below needs for the neighbour of
    // the last sample.
    auto at = [&](int64_t i) { return i >= 0 && i < n ? x[static_cast<size_t>(i)] : 0.0f; };
    // The weight table has up rows, so a ratio that hardly reduces would make it huge: 22051 to
    // 44100 has no common factor and would need 44100 rows.
    if (up > 4096) {
        // An odd ratio: linear interpolation is plenty for speech.
        for (int64_t j = 0; j < outFrames; ++j) {
            const double t = static_cast<double>(j) * from / to;
            const int64_t i = static_cast<int64_t>(t);
            const double f = t - static_cast<double>(i);
            y[static_cast<size_t>(j)] = static_cast<float>(at(i) * (1 - f) + at(i + 1) * f);
        }
        return y;
    }
    constexpr int a = 8;
    // Below 1 only when the rate goes down, to remove frequencies the lower rate cannot hold. For
    // 48000 to 44100 it is 0.91875, so half becomes 9 and taps 18; going up they are 8 and 16.
    const double cutoff = std::min(1.0, static_cast<double>(to) / from);
    const int half = static_cast<int>(std::ceil(a / cutoff));
    const int taps = 2 * half;
    // One row of weights per phase, each normalised to unit gain.
    std::vector<float> table(static_cast<size_t>(up * taps));
    for (int64_t p = 0; p < up; ++p) {
        const double frac = static_cast<double>(p) / static_cast<double>(up);
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Tap half - 1 sits on the input sample at or just before the output position, and
            // frac is how far past that sample the position lies.
            const double w = kernel(static_cast<double>(k - half + 1) - frac, cutoff, a);
            table[static_cast<size_t>(p * taps + k)] = static_cast<float>(w);
            sum += w;
        }
        // The cut-off kernel does not sum to exactly 1, and the sum differs per phase; without
        // this a steady level would ripple from sample to sample.
        for (int k = 0; k < taps; ++k)
            table[static_cast<size_t>(p * taps + k)] /= static_cast<float>(sum);
    }
    // The input with room for the kernel on both sides, so that the inner loop
    // needs no bounds checks.
    std::vector<float> padded(x.size() + 2 * static_cast<size_t>(taps), 0.0f);
    std::copy(x.begin(), x.end(), padded.begin() + taps);
    for (int64_t j = 0; j < outFrames; ++j) {
        // The output position in steps of 1/up input sample. For 147/160, sample 1 is at 160:
        // input sample 1 with phase 13.
        const int64_t pos = j * down;
        const float *w = &table[static_cast<size_t>((pos % up) * taps)];
        // The added taps skips the front padding. pos / up is at most the last input index, so the
        // window stays inside padded at both ends.
        const float *src = &padded[static_cast<size_t>(pos / up - half + 1 + taps)];
        float acc = 0;
        for (int k = 0; k < taps; ++k)
            acc += src[k] * w[k];
        y[static_cast<size_t>(j)] = acc;
    }
    return y;
}

} // namespace

bool EspeakSynth::initialize(QString *why) {
    Runtime &r = runtime();
    // A failed start is not repeated; later calls report the same result and reason.
    std::call_once(r.once, [&r] {
        std::lock_guard lock(r.mutex);
        startRuntime(r);
    });
    if (!r.ok && why)
        *why = r.why;
    return r.ok;
}

bool EspeakSynth::dataPresent(QString *why) {
    QString folder = espeakDataFolder();
    // Captures folder by reference, so the final loop checks the folder espeak-ng names if it was
    // asked below.
    auto holds = [&folder](const char *file) {
        return !folder.isEmpty() && QFileInfo::exists(folder + u'/' + QLatin1String(file));
    };
    // Where espeak-ng's own search would look elsewhere (a build of it with
    // another folder), it is asked.
    if ((!holds("phontab") || !holds("ja_dict")) && espeakLibrary()) {
        espeakLibrary()->espeak_ng_InitializePath(nullptr);
        const char *path = nullptr;
        espeakLibrary()->espeak_Info(&path);
        folder = QString::fromLocal8Bit(path ? path : "");
    }
    for (const char *file : {"phontab", "ja_dict"}) {
        if (!holds(file)) {
            if (why)
                *why = QStringLiteral("espeak-ng data missing: %1/%2").arg(folder, QLatin1String(file));
            return false;
        }
    }
    return true;
}

QString EspeakSynth::espeakDataFolder() {
    // As espeak-ng looks: the folder in ESPEAK_DATA_PATH (its espeak-ng-data
    // folder, or the folder itself), else espeak-ng-data in the home folder,
    // else the folder of the installed data.
    auto folder = [](const QString &f) { return !f.isEmpty() && QFileInfo(f).isDir(); };
    const QString env = qEnvironmentVariable("ESPEAK_DATA_PATH");
    if (!env.isEmpty()) {
        if (folder(env + QStringLiteral("/espeak-ng-data")))
            return env + QStringLiteral("/espeak-ng-data");
        if (folder(env))
            return env;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && folder(home + QStringLiteral("/espeak-ng-data")))
        return home + QStringLiteral("/espeak-ng-data");
    // Returned without checking that it exists; dataPresent() looks for the files themselves.
    return QStringLiteral(K73_ESPEAK_DATA_FOLDER);
}

int EspeakSynth::sampleRate() {
    return initialize() ? runtime().rate : 0;
}

std::shared_ptr<PcmBuffer> EspeakSynth::render(const QString &input, const VoiceSettings &settings) {
    if (!initialize())
        return nullptr;
    auto out = std::make_shared<PcmBuffer>();
    out->sampleRate = runtime().rate;
    out->channels = 1;
    // Room for eight seconds, so that a usual line is collected without repeated reallocation.
    out->samples.reserve(static_cast<size_t>(out->sampleRate) * 8);
    const bool ok = renderChunks(input, settings, [&out](const int16_t *samples, int count) {
        out->samples.insert(out->samples.end(), samples, samples + count);
        return true;
    });
    // Text that is not blank but gave no samples counts as a failure, while blank text gives an
    // empty buffer.
    if (!ok || (out->samples.empty() && !input.trimmed().isEmpty()))
        return nullptr;
    return out;
}

// The sink runs with the runtime's mutex held, so it must not call back into rendering or
// phonemes(), which take the same mutex. Blank input succeeds without calling the sink.
bool EspeakSynth::renderChunks(const QString &input, const VoiceSettings &settings, const ChunkSink &sink) {
    if (!initialize())
        return false;
    Runtime &r = runtime();
    if (input.trimmed().isEmpty())
        return true;
    const VoiceSettings s = settings.clamped();
    std::lock_guard lock(r.mutex);
    if (!selectVoice(r, s.espeakVoiceName()))
        return false;
    // The parameters stay set in the process, so all three are set for each rendering; the final 0
    // makes the values absolute, not relative.
    espeakLibrary()->espeak_ng_SetParameter(espeakRATE, s.espeakRate(), 0);
    espeakLibrary()->espeak_ng_SetParameter(espeakPITCH, s.espeakPitch(), 0);
    espeakLibrary()->espeak_ng_SetParameter(espeakVOLUME, s.espeakVolume(), 0);
    Collector c;
    c.sink = &sink;
    c.limit = static_cast<size_t>(r.rate) * kMaxSeconds;
    const QByteArray utf8 = input.toUtf8();
    r.collector = &c;
    // The size includes the terminating zero that QByteArray keeps after its data. The call
    // returns when synthesis is over, so c and utf8 outlive every use of them.
    const espeak_ng_STATUS status =
        espeakLibrary()->espeak_ng_Synthesize(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0,
                                              POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    // c lives on this stack frame, so the pointer must go before the function returns.
    r.collector = nullptr;
    // A synthesis the callback ended early counts as success whatever status espeak-ng reports for
    // it.
    return status == ENS_OK || c.truncated || c.stopped;
}

QString EspeakSynth::phonemes(const QString &input, const QString &voice) {
    if (!initialize())
        return {};
    Runtime &r = runtime();
    std::lock_guard lock(r.mutex);
    if (!selectVoice(r, voice))
        return {};
    const QByteArray utf8 = input.toUtf8();
    const void *p = utf8.constData();
    QStringList clauses;
    // Each call consumes one clause and moves p on; espeak-ng sets p to null once the text is used
    // up, which ends the loop.
    while (p) {
        const char *ph = espeakLibrary()->espeak_TextToPhonemes(&p, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (ph && *ph)
            clauses << QString::fromUtf8(ph);
    }
    return clauses.join(u'|');
}

// Mixes, resamples, then interleaves again. A format that is not positive on either side gives an
// empty buffer labelled with the requested rate and channels.
PcmBuffer convertPcm(const PcmBuffer &in, int rate, int channels) {
    PcmBuffer out;
    out.sampleRate = rate;
    out.channels = channels;
    if (in.channels <= 0 || in.sampleRate <= 0 || rate <= 0 || channels <= 0)
        return out;
    const size_t frames = static_cast<size_t>(in.frames());
    // Down to mono unless the channel counts match.
    const int work = in.channels == channels ? channels : 1;
    std::vector<std::vector<float>> planes(static_cast<size_t>(work), std::vector<float>(frames));
    for (size_t f = 0; f < frames; ++f) {
        if (work == in.channels) {
            for (int c = 0; c < work; ++c)
                planes[static_cast<size_t>(c)][f] =
                    in.samples[f * static_cast<size_t>(in.channels) + static_cast<size_t>(c)];
        } else {
            float sum = 0;
            for (int c = 0; c < in.channels; ++c)
                sum += in.samples[f * static_cast<size_t>(in.channels) + static_cast<size_t>(c)];
            // The average, not the sum, so that full-scale channels cannot exceed the sample
            // range: 1000 and 3000 give 2000.
            planes[0][f] = sum / static_cast<float>(in.channels);
        }
    }
    for (auto &p : planes)
        p = resampleChannel(p, in.sampleRate, rate);
    const size_t outFrames = planes.empty() ? 0 : planes[0].size();
    out.samples.resize(outFrames * static_cast<size_t>(channels));
    for (size_t f = 0; f < outFrames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // When the counts differ, the single mixed plane is copied to every output channel.
            const float v = planes[static_cast<size_t>(work == channels ? c : 0)][f];
            // The kernel's negative lobes can overshoot near loud peaks; clamping before the
            // narrowing keeps such a peak from wrapping to the opposite sign.
            out.samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
        }
    }
    return out;
}

} // namespace k73
