// Sound figures: decode time of the sample sounds, the cost of a cached play,
// the latency from SndPlay to the first mixed frame on the audio device, and
// the mixing cost per device buffer.
//
//   bench_sound [folder with route.wav key.wav step.wav announce.mp3 step.mid]
//
// Without a folder the build's sample/sounds is used. The device is SDL's
// dummy driver unless SDL_AUDIODRIVER says otherwise.

#include "media/decode.h"
#include "media/decodecache.h"
#include "media/mixer.h"
#include "media/mixercore.h"
#include "media/sndapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace k73;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds from t to now, with the fraction kept. The steady clock never steps back, so a
// change of the system time cannot spoil a run.
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Carries no unit of its own: the decode and latency figures are put in as milliseconds, the cache
// hits and call costs as microseconds.
struct Summary {
    double min = 0, median = 0, p90 = 0, max = 0;
};

// Sorts its own copy, so the caller's vector keeps its order. An empty input gives all zeros,
// which a caller must tell from a real result by the number of samples. With 40 values the median
// is index 20, the upper of the two middle ones, and p90 is index 36.
Summary summarise(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)], v.back()};
}

SoundKind kindOf(const QString &name) {
    if (name.endsWith(".mid", Qt::CaseInsensitive))
        return SoundKind::Midi;
    if (name.endsWith(".mp3", Qt::CaseInsensitive))
        return SoundKind::Mpeg;
    return SoundKind::Wave;
}

// Largest distance from zero over the samples of both channels, from 0 for silence to 32768. The
// samples are widened to int because the magnitude of -32768 does not fit in an int16_t.
int peakOf(const PcmBuffer &b) {
    int peak = 0;
    for (int16_t s : b.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

} // namespace

int main(int argc, char **argv) {
    // Has to happen before the audio device is first opened further down. A variable that is set
    // but empty counts as not set.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);

    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                              : QCoreApplication::applicationDirPath() + QStringLiteral("/../sample/sounds");
    folder = QDir(folder).absolutePath();
    const QStringList names = {"key.wav", "route.wav", "step.wav", "announce.mp3", "step.mid"};
    // Checks the whole set before anything is timed, so a wrong folder ends with exit code 1 and
    // not with half a report.
    for (const QString &n : names) {
        if (!QFileInfo(folder + "/" + n).isFile()) {
            std::fprintf(stderr, "bench_sound: %s not found in %s (build target k73_sample_sounds)\n",
                         qPrintable(n), qPrintable(folder));
            return 1;
        }
    }
    std::printf("sounds: %s\n", qPrintable(folder));
    std::printf("soundfont: %s\n", qPrintable(midiSoundfontPath()));

    // ---- decoding ---------------------------------------------------------------------------
    std::printf("\ndecode (file -> 44100 Hz stereo s16)\n");
    std::printf("  %-14s %9s %9s %9s %7s\n", "file", "first ms", "median ms", "length ms", "peak");
    for (const QString &n : names) {
        const QString path = folder + "/" + n;
        auto t = Clock::now();
        // The first decode is timed apart from the ten below, because one-off costs such as
        // loading the soundfont fall into it and would distort their median.
        auto pcm = decodeSoundFile(path, kindOf(n));
        const double first = msSince(t);
        if (!pcm) {
            std::printf("  %-14s cannot be decoded\n", qPrintable(n));
            continue;
        }
        std::vector<double> runs;
        for (int i = 0; i < 10; ++i) {
            t = Clock::now();
            decodeSoundFile(path, kindOf(n));
            runs.push_back(msSince(t));
        }
        std::printf("  %-14s %9.2f %9.2f %9lld %7d%s\n", qPrintable(n), first, summarise(runs).median,
                    static_cast<long long>(pcm->durationMs()), peakOf(*pcm),
                    kindOf(n) == SoundKind::Midi ? "   (first includes loading the soundfont)" : "");
    }

    // ---- cache --------------------------------------------------------------------------------
    {
        SoundCache cache;
        const QString path = folder + "/key.wav";
        // This untimed call decodes the file and fills the cache, so that the 1000 calls below
        // measure hits only.
        cache.get(path, SoundKind::Wave);
        std::vector<double> hits;
        for (int i = 0; i < 1000; ++i) {
            const auto t = Clock::now();
            cache.get(path, SoundKind::Wave);
            hits.push_back(msSince(t) * 1000.0);
        }
        const Summary s = summarise(hits);
        std::printf("\ncache hit (stat + lookup): median %.1f us, max %.1f us\n", s.median, s.max);
    }

    // ---- mixing cost ------------------------------------------------------------------------
    {
        SoftMixer m;
        auto route = decodeSoundFile(folder + "/route.wav", SoundKind::Wave);
        // Room for 512 stereo frames, the two channels interleaved: 1024 samples.
        std::vector<int16_t> out(512 * 2);
        int rounds = 0;
        const auto t = Clock::now();
        while (rounds < 2000) {
            // Restarts every voice each 100 buffers, which is 51200 frames or about 1.16 s of
            // sound, so that the voices do not run dry over the 2000 rounds. The 20 restarts are
            // part of the time measured, but spread over all buffers they add little.
            if (rounds % 100 == 0)
                for (int v = 0; v < kVoiceCount; ++v)
                    m.start(static_cast<Voice>(v), route);
            m.render(out.data(), 512);
            ++rounds;
        }
        std::printf("mixing 5 voices: %.2f us per 512-frame buffer (the buffer lasts 11610 us)\n",
                    msSince(t) * 1000.0 / rounds);
    }

    // ---- latency on the device ----------------------------------------------------------------
    // The first sound of the process: the sound is decoded (as a sound the
    // settings name is prepared ahead) but the device not yet opened; the
    // request opens it, as a key pressed before the start-up's audio probe has
    // run does.
    const QString key = folder + "/key.wav";
    soundCache().get(key, SoundKind::Wave);
    // Clock reading at which voice S1 had its first frame mixed; 0 means not yet. It is atomic
    // because the observer may write it from the audio side while this thread polls it.
    std::atomic<int64_t> firstFrameNs{0};
    // Taken before mixer() is called, so that setting up the mixer counts towards the first
    // sound's latency too.
    const auto firstRequest = Clock::now();
    AudioMixer &mx = mixer();
    mx.setFirstFrameObserver([&](Voice v) {
        if (v == Voice::S1)
            firstFrameNs.store(Clock::now().time_since_epoch().count());
    });
    SndPlay(key, QStringLiteral("S1"), 0, 0);
    // Asked only after SndPlay, since that request is what opens the device. A machine without
    // audio is no failure of the benchmark, hence exit code 0.
    if (!mx.hasDevice()) {
        std::printf("\nno audio device: latency not measured\n");
        return 0;
    }
    // Waits up to 2 s for the observer's stamp and returns the milliseconds from t0 to it, or -1
    // if none came. The stamp is taken in the observer itself, so the 200 us polling step does not
    // blur the result.
    auto waitFirstFrame = [&](Clock::time_point t0) {
        const auto deadline = t0 + std::chrono::seconds(2);
        while (firstFrameNs.load() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int64_t ns = firstFrameNs.load();
        return ns != 0 ? static_cast<double>(ns - t0.time_since_epoch().count()) / 1e6 : -1.0;
    };
    const double firstOfProcess = waitFirstFrame(firstRequest);
    std::printf("\nlatency on driver '%s' (device buffer 512 frames = 11.6 ms)\n",
                qPrintable(qEnvironmentVariable("SDL_AUDIODRIVER")));
    // The device closed again (nothing played for a while): each of these
    // requests opens it.
    std::vector<double> closedLatency;
    // Up to five samples. If the device is still running after 10 s the loop gives up, and the
    // report shows how many plays were counted.
    for (int i = 0; i < 5; ++i) {
        const auto closedBy = Clock::now() + std::chrono::seconds(10);
        while (mx.deviceRunning() && Clock::now() < closedBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (mx.deviceRunning())
            break;
        // Must be cleared before SndPlay: with the stamp of the previous play still there, the
        // wait would end at once and give a negative time.
        firstFrameNs.store(0);
        const auto t0 = Clock::now();
        SndPlay(key, QStringLiteral("S1"), 0, 0);
        const double ms = waitFirstFrame(t0);
        if (ms >= 0)
            closedLatency.push_back(ms);
    }
    const Summary closed = summarise(closedLatency);
    std::printf("  first sound of the process (opens the device): %.2f ms\n", firstOfProcess);
    std::printf("  device closed (%zu plays): median %.2f ms, max %.2f ms\n", closedLatency.size(),
                closed.median, closed.max);
    // A first sound that timed out is -1 and vanishes in this maximum: -1 and 12 ms give 12 ms.
    // The verdict below therefore also asks for firstOfProcess >= 0 and at least one play on a
    // closed device.
    const double worstFirst = std::max(firstOfProcess, closed.max);
    std::printf("%-52s %7.2f ms   <= 25 ms: %s\n", "first sound -> first frame mixed (worst of the above)",
                worstFirst,
                firstOfProcess >= 0 && !closedLatency.empty() && worstFirst <= 25 ? "met" : "NOT MET");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> latency;
    std::vector<double> callCost;
    // Plays in quick succession after the device has been opened, so these figures leave out the
    // cost of opening it. callCost gets a value from every play, latency only from those whose
    // first frame came within 1 s, so the two can differ in size.
    for (int i = 0; i < 40; ++i) {
        firstFrameNs.store(0);
        const auto t0 = Clock::now();
        SndPlay(key, QStringLiteral("S1"), 0, 0);
        callCost.push_back(msSince(t0) * 1000.0);
        const auto deadline = t0 + std::chrono::seconds(1);
        while (firstFrameNs.load() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int64_t ns = firstFrameNs.load();
        if (ns != 0)
            latency.push_back(static_cast<double>(ns - t0.time_since_epoch().count()) / 1e6);
        // Start the next play at another point of the device's cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(7300));
    }
    // The observer refers to firstFrameNs, a local of main, so it is taken off before that
    // variable goes away.
    mx.setFirstFrameObserver({});
    SndCloseAll();
    const Summary c = summarise(callCost);
    const Summary l = summarise(latency);
    std::printf("  SndPlay (async, cached) returns after: median %.1f us, max %.1f us\n", c.median, c.max);
    std::printf(
        "  SndPlay -> first frame mixed (%zu plays): min %.2f ms, median %.2f ms, p90 %.2f ms, max %.2f ms\n",
        latency.size(), l.min, l.median, l.p90, l.max);
    return 0;
}
