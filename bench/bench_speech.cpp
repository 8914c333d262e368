// Speech latency: from SpeakText of an announcement line to its first piece
// being handed to the mixer (synthesis runs on the speech thread, so SpeakText
// itself returns at once), for a short and a long line, and the time a whole
// line takes, with the shares of the reading (MeCab and the reading
// dictionary), of espeak-ng and of the resampling.
// Goal: the first piece within 30 ms for any line length.

#include "media/reading.h"
#include "media/speechjapanese.h"
#include "media/speechsynth.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace k73;
using Clock = std::chrono::steady_clock;

namespace {

// Notes when a buffer reaches it; plays nothing.
class TimingMixer : public AudioMixer {
  public:
    // Clock reading of the latest startStream. It is atomic because the speech thread hands over
    // the stream while main resets and reads this.
    std::atomic<int64_t> startedNs{0};
    // The stream handed over last, kept so that main can ask its length. main reads it only after
    // waitUntilSynthesised, when the speech thread is done with the line.
    std::shared_ptr<const PcmStream> last;
    void start(Voice, std::shared_ptr<const PcmBuffer>) override {}
    // Takes the time before anything else, so that keeping the stream does not count as latency.
    void startStream(Voice, std::shared_ptr<const PcmStream> stream) override {
        startedNs = Clock::now().time_since_epoch().count();
        last = std::move(stream);
    }
    void stop(Voice) override {}
    bool isPlaying(Voice) const override { return false; }
    bool hasDevice() const override { return false; }
    void setFirstFrameObserver(std::function<void(Voice)>) override {}
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median = 0, max = 0;
};

// Needs at least one value, as it reads the middle and the last element unchecked. With 30 runs
// the median is index 15, the upper of the two middle ones.
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// Times f runs times, with runs at least 1. Whatever f stores in captured variables stays there
// from the last run, which is how main gets the reading and the raw sound for the later stages.
Stats measure(int runs, const std::function<void()> &f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        t.push_back(ms(Clock::now() - t0));
    }
    return stats(t);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The engine's defaults, not the settings of whoever runs the benchmark.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    const QString line = QStringLiteral("次は、市役所前です。お降りの方はボタンを押してください。");
    // The same sentences eight times over, so the two lines differ in length but not in kind, and
    // a first piece that depended on length would show.
    const QString longLine = line.repeated(8);
    constexpr int kRuns = 30;

    const auto t0 = Clock::now();
    QString why;
    std::unique_ptr<JapaneseSpeechEngine> engine = JapaneseSpeechEngine::open(&why);
    const double openMs = ms(Clock::now() - t0);
    if (!engine) {
        std::printf("bench_speech: the speech engine cannot start: %s\n", qPrintable(why));
        return 1;
    }
    TimingMixer mixer;
    engine->setMixer(&mixer);
    // Loading happens on the speech thread, so the time runs until the wait returns and not just
    // until the request does.
    const auto l0 = Clock::now();
    engine->prepareInBackground();
    engine->waitUntilSynthesised();
    const double loadMs = ms(Clock::now() - l0);
    engine->SpeakText(line); // warm-up
    engine->waitUntilSynthesised();

    // All three run from the same start: until SpeakText returns, until the stream reaches the
    // mixer, and until the whole line is synthesised.
    struct Latency {
        Stats call, first, whole;
    };
    auto speak = [&](const QString &text) {
        std::vector<double> call, first, whole;
        for (int i = 0; i < kRuns; ++i) {
            mixer.startedNs = 0;
            const auto s = Clock::now();
            engine->SpeakText(text);
            call.push_back(ms(Clock::now() - s));
            // The stamp is read only after this wait, when the speech thread has set it. The wait
            // also leaves the engine idle, so the next run does not queue behind this one.
            engine->waitUntilSynthesised();
            whole.push_back(ms(Clock::now() - s));
            first.push_back(static_cast<double>(mixer.startedNs - s.time_since_epoch().count()) / 1e6);
        }
        return Latency{stats(call), stats(first), stats(whole)};
    };
    const Latency shortLine = speak(line);
    // Has to be read before the long line is spoken, which replaces mixer.last. At 44100 frames a
    // second, 88200 frames give 2000 ms.
    const int64_t shortSpeechMs = mixer.last->frames() * 1000 / 44100;
    const Latency bigLine = speak(longLine);
    const int64_t longSpeechMs = mixer.last->frames() * 1000 / 44100;

    QString reading;
    // From here each stage is called directly on this thread, one after the other, to see what it
    // costs without the engine's queue.
    const Stats mecab =
        measure(kRuns, [&] { reading = engine->analyzer()->reading(line, engine->dictionary()); });
    // Prepared once outside the timing, so this step is in none of the three stages.
    const QString input = speakableText(reading);
    std::shared_ptr<PcmBuffer> raw;
    const Stats espeak = measure(kRuns, [&] { raw = EspeakSynth::render(input, engine->settings()); });
    if (!raw) {
        std::printf("bench_speech: espeak-ng synthesis failed\n");
        return 1;
    }
    // The converted sound is thrown away; only the time matters here.
    const Stats resample = measure(kRuns, [&] { convertPcm(*raw); });
    // The shares are of the sum of the three medians, not of the whole-line time measured above,
    // so they add up to 100 %. Medians of 2, 6 and 2 ms give 20, 60 and 20 %.
    const double parts = mecab.median + espeak.median + resample.median;
    auto share = [&](double v) { return parts > 0 ? 100.0 * v / parts : 0.0; };

    std::printf("bench_speech: %d runs each\n", kRuns);
    std::printf(
        "  engine open (checks only): %.2f ms; loading on the speech thread (MeCab, espeak-ng): %.1f ms\n",
        openMs, loadMs);
    auto report = [](const char *name, qsizetype chars, int64_t speechMs, const Latency &l) {
        std::printf("  %s line, %lld characters, %lld ms of speech:\n", name, static_cast<long long>(chars),
                    static_cast<long long>(speechMs));
        std::printf("    SpeakText returns after: median %.3f ms, max %.3f ms (the GUI thread's share)\n",
                    l.call.median, l.call.max);
        std::printf(
            "    SpeakText -> first piece on the speech voice: median %.2f ms, max %.2f ms (goal <= 30 ms)\n",
            l.first.median, l.first.max);
        std::printf("    whole line synthesised: median %.2f ms\n", l.whole.median);
    };
    report("short", line.size(), shortSpeechMs, shortLine);
    report("long", longLine.size(), longSpeechMs, bigLine);
    std::printf("  whole short line, by stage:\n");
    std::printf("    reading (MeCab + reading dictionary): median %.2f ms (%.0f %%)\n", mecab.median,
                share(mecab.median));
    std::printf("    espeak-ng synthesis:                  median %.2f ms (%.0f %%)\n", espeak.median,
                share(espeak.median));
    std::printf("    resampling %d -> %d Hz:           median %.2f ms (%.0f %%)\n", raw->sampleRate,
                kSpeechMixRate, resample.median, share(resample.median));
    std::printf("  reading: %s\n", qPrintable(reading));
    // Exit code 0 if both lines meet the goal, 2 if either misses it, while 1 above means that
    // speech could not be produced. Medians of 12 ms for the short and 34 ms for the long line
    // give 2.
    return std::max(shortLine.first.median, bigLine.first.median) <= 30.0 ? 0 : 2;
}
