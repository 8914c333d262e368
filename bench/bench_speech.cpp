// Speech latency: from SpeakText of a typical announcement line to the
// synthesised buffer being handed to the mixer, with the shares of the reading
// (MeCab and the reading dictionary), of espeak-ng and of the resampling.
// Target: under 100 ms for a 30-character line.

#include "media/reading.h"
#include "media/speechespeak.h"
#include "media/speechsynth.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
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
    Clock::time_point started;
    std::shared_ptr<const PcmBuffer> last;
    void start(Voice, std::shared_ptr<const PcmBuffer> buffer) override {
        started = Clock::now();
        last = std::move(buffer);
    }
    void startStream(Voice, std::shared_ptr<const PcmStream>) override { started = Clock::now(); }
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

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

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
    constexpr int kRuns = 30;

    const auto t0 = Clock::now();
    QString why;
    std::unique_ptr<EspeakSpeechEngine> engine = EspeakSpeechEngine::open(&why);
    const double startMs = ms(Clock::now() - t0);
    if (!engine) {
        std::printf("bench_speech: the speech engine cannot start: %s\n", qPrintable(why));
        return 1;
    }
    TimingMixer mixer;
    engine->setMixer(&mixer);
    engine->SpeakText(line); // warm-up

    std::vector<double> total;
    for (int i = 0; i < kRuns; ++i) {
        const auto s = Clock::now();
        engine->SpeakText(line);
        total.push_back(ms(mixer.started - s));
    }
    const Stats all = stats(total);

    QString reading;
    const Stats mecab =
        measure(kRuns, [&] { reading = engine->analyzer().reading(line, engine->dictionary()); });
    const QString input = speakableText(reading);
    std::shared_ptr<PcmBuffer> raw;
    const Stats espeak = measure(kRuns, [&] { raw = EspeakSynth::render(input, engine->settings()); });
    if (!raw) {
        std::printf("bench_speech: espeak-ng synthesis failed\n");
        return 1;
    }
    const Stats resample = measure(kRuns, [&] { convertPcm(*raw); });
    const double parts = mecab.median + espeak.median + resample.median;
    auto share = [&](double v) { return parts > 0 ? 100.0 * v / parts : 0.0; };

    std::printf("bench_speech: line of %lld characters, %lld ms of speech (%d runs)\n",
                static_cast<long long>(line.size()), static_cast<long long>(mixer.last->durationMs()), kRuns);
    std::printf("  engine start (MeCab dictionary, espeak-ng voice), once: %.1f ms\n", startMs);
    std::printf("  SpeakText -> buffer handed to the mixer: median %.2f ms, max %.2f ms (target < 100 ms)\n",
                all.median, all.max);
    std::printf("    reading (MeCab + reading dictionary): median %.2f ms (%.0f %%)\n", mecab.median,
                share(mecab.median));
    std::printf("    espeak-ng synthesis:                  median %.2f ms (%.0f %%)\n", espeak.median,
                share(espeak.median));
    std::printf("    resampling %d -> %d Hz:           median %.2f ms (%.0f %%)\n", raw->sampleRate,
                kSpeechMixRate, resample.median, share(resample.median));
    std::printf("  reading: %s\n", qPrintable(reading));
    return all.median < 100.0 ? 0 : 2;
}
