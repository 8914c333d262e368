// Open JTalk as the speech engine: from SpeakText ("送り") to the first piece
// handed to the mixer, for a prepared line (synthesised ahead into the
// cache) and for a line not prepared, of about 10, 40 and 150 characters; the
// synthesis real-time factor; and resident memory: this process's own with
// Open JTalk in use (MeCab is not loaded for these lines), and the speech
// child's peak beside it.
// Goal: the first piece within 30 ms for a prepared line of any length.

#include "residentmemory.h"

#include "media/speechjapanese.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace k73;
using Clock = std::chrono::steady_clock;

namespace {

// Notes when a stream reaches it; plays nothing.
class TimingMixer : public AudioMixer {
  public:
    // Zero means no stream has arrived since the last reset. Atomic because startStream may run on
    // another thread while main polls it.
    std::atomic<int64_t> startedNs{0};
    void start(Voice, std::shared_ptr<const PcmBuffer>) override {}
    void startStream(Voice, std::shared_ptr<const PcmStream>) override {
        // The raw tick count is later divided by 1e6 to give milliseconds, which relies on
        // steady_clock counting in nanoseconds, as the usual Linux standard libraries do.
        startedNs = Clock::now().time_since_epoch().count();
    }
    void stop(Voice) override {}
    bool isPlaying(Voice) const override { return false; }
    bool hasDevice() const override { return false; }
    void setFirstFrameObserver(std::function<void(Voice)>) override {}
};

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: ten runs yield index 5, the sixth smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double maximum(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Linux gives ru_maxrss in kilobytes, and for RUSAGE_CHILDREN it is the largest single child, not
// a sum. Only children that have ended and been waited for count.
double childPeakMb() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The engine's defaults, not the settings of whoever runs the benchmark.
    QTemporaryDir config;
    // Has to come before the engine is opened, so that a settings lookup through this variable
    // finds the empty temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const double rssBefore = residentMb();

    QString why;
    JapaneseSpeechEngine::Options o;
    o.withoutEspeak = true;
    auto engine = JapaneseSpeechEngine::open(&why, o);
    if (!engine) {
        std::printf("bench_jtalk: Open JTalk cannot speak here: %s\n", qPrintable(why));
        return 1;
    }
    TimingMixer mixer;
    engine->setMixer(&mixer);
    engine->prepareInBackground();
    // Lets the background work end here, so that it does not run into the first timed line.
    engine->waitUntilSynthesised();

    // 28 characters long. Six copies make 168; the cut at 150 keeps five whole sentences and the
    // first ten characters of the sixth, which end at です。
    const QString sentence = QStringLiteral("次は、市役所前です。お降りの方はボタンを押してください。");
    const struct {
        const char *name;
        QString text;
    } lines[] = {
        {"10 characters", QStringLiteral("次は市役所前です。")},
        {"40 characters",
         QStringLiteral("次は、市役所前です。お降りの方は、お近くの降車ボタンを押してお知らせください。")},
        {"150 characters", sentence.repeated(6).left(150)},
    };
    constexpr int kRuns = 10;

    // Main runs no event loop while it waits, so the stream has to be started by SpeakText itself
    // or by another thread.
    auto firstPiece = [&](const QString &text) {
        // Cleared before SpeakText, as the stream may start before that call returns.
        mixer.startedNs = 0;
        const auto t0 = Clock::now();
        engine->SpeakText(text);
        QElapsedTimer t;
        t.start();
        while (mixer.startedNs.load() == 0 && t.elapsed() < 30000)
            std::this_thread::yield();
        const double ms = static_cast<double>(mixer.startedNs.load() - t0.time_since_epoch().count()) / 1e6;
        // The time is already taken; this only keeps the rest of the line's synthesis from
        // overlapping the next step.
        engine->waitUntilSynthesised();
        return ms;
    };

    std::printf("bench_jtalk: %d runs each, voice %s\n", kRuns,
                qPrintable(engine->jtalkSetup().voiceFor(engine->settings().htsVoice)->label));
    std::printf("  %-16s %10s %10s   %10s %10s   %8s %8s\n", "line", "prepared", "(max)", "not prep.",
                "(max)", "audio", "RTF");
    bool met = true;
    for (const auto &line : lines) {
        std::vector<double> prepared, cold, rtf;
        double audioMs = 0;
        for (int i = 0; i < kRuns; ++i) {
            engine->clearCache();
            cold.push_back(firstPiece(line.text));
            engine->StopSpeaking();
            // The cold run may have left this line in the cache; clearing it makes the next run
            // depend on prepare alone.
            engine->clearCache();
            engine->prepare(line.text);
            engine->waitUntilSynthesised();
            prepared.push_back(firstPiece(line.text));
            engine->StopSpeaking();
        }
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            const auto raw = engine->synthesizeRaw(line.text, engine->settings(), engine->dictionary());
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            // A zero duration is refused here because it is the divisor of the real-time factor
            // below.
            if (!raw || raw->durationMs() <= 0) {
                std::printf("bench_jtalk: synthesis failed\n");
                return 1;
            }
            audioMs = static_cast<double>(raw->durationMs());
            // Below 1 is faster than playback: 500 ms of work for 4000 ms of audio gives 0.125.
            rtf.push_back(ms / audioMs);
        }
        std::printf("  %-16s %7.2f ms %7.2f ms   %7.1f ms %7.1f ms   %6.0f ms %8.3f\n", line.name,
                    median(prepared), maximum(prepared), median(cold), maximum(cold), audioMs, median(rtf));
        // Only the prepared median decides; the maxima and the unprepared times are just printed.
        // One line over the limit fails the whole run.
        met = met && median(prepared) <= 30.0;
    }
    std::printf("  prepared line -> first piece <= 30 ms: %s\n", met ? "met" : "NOT MET");
    std::printf(
        "  resident memory of this process: %.1f MB before the engine, %.1f MB with Open JTalk in use "
        "(MeCab loaded: %s, cache %.1f MB)\n",
        rssBefore, residentMb(), engine->analyzerLoaded() ? "yes" : "no",
        static_cast<double>(engine->cachedBytes()) / (1 << 20));
    std::printf("  the speech child's peak resident memory (open_jtalk): %.1f MB\n", childPeakMb());
    // The result is dropped: the call is made for its effect on memory, and so comes after the
    // figures above are printed.
    engine->jtalkInput(QStringLiteral("北口行きから"));
    std::printf("  after a line whose 行き needs MeCab: %.1f MB (MeCab loaded: %s)\n", residentMb(),
                engine->analyzerLoaded() ? "yes" : "no");
    // Exit status 2 is a missed goal, while 1 means nothing could be measured.
    return met ? 0 : 2;
}
