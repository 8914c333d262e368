#include "media/speechengine.h"

#include "media/decode.h"
#include "media/speechespeak.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace k73 {

namespace {
SpeechEngine::Factory &factory() {
    static SpeechEngine::Factory f;
    return f;
}
} // namespace

// The speech thread: it sleeps until a line is handed over and renders only
// the newest one; a line handed over later, or a stop, makes the running one
// give up at its next piece.
struct SpeechEngine::Worker {
    struct Job {
        uint64_t line = 0;
        LineJob run;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::thread thread;
    // Guarded by mutex.
    uint64_t line = 0;          // the line wanted now; every SpeakText and stop counts one up
    std::optional<Job> pending; // handed over, not yet begun
    uint64_t running = 0;       // the line being rendered, 0 when none
    bool wantLoad = false;
    bool loaded = false;
    bool failed = false; // the last line could not be synthesised
    bool quit = false;
};

std::unique_ptr<SpeechEngine> SpeechEngine::create(QString *why) {
    if (factory())
        return factory()(why);
    return EspeakSpeechEngine::open(why);
}

void SpeechEngine::setFactory(Factory f) {
    factory() = std::move(f);
}

SpeechEngine::SpeechEngine() : worker_(std::make_unique<Worker>()) {}

SpeechEngine::~SpeechEngine() {
    stopSpeechThread();
}

AudioMixer &SpeechEngine::output() const {
    return mixer_ ? *mixer_ : mixer();
}

void SpeechEngine::stopSpeechThread() {
    Worker &w = *worker_;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.quit = true;
        ++w.line;
        w.pending.reset();
    }
    w.wake.notify_all();
    if (w.thread.joinable())
        w.thread.join();
}

void SpeechEngine::prepareInBackground() {
    Worker &w = *worker_;
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.quit)
        return;
    w.wantLoad = true;
    if (!w.thread.joinable()) {
        w.thread = std::thread([this] {
            Worker &w = *worker_;
            std::unique_lock<std::mutex> lock(w.mutex);
            for (;;) {
                w.wake.wait(lock, [&w] { return w.quit || w.pending || (w.wantLoad && !w.loaded); });
                if (w.quit)
                    break;
                if (!w.loaded) {
                    lock.unlock();
                    load();
                    lock.lock();
                    w.loaded = true;
                    w.done.notify_all();
                    continue;
                }
                Worker::Job job = std::move(*w.pending);
                w.pending.reset();
                w.running = job.line;
                lock.unlock();
                runLine(job.line, job.run);
                lock.lock();
                w.running = 0;
                w.done.notify_all();
            }
            w.done.notify_all();
        });
    }
    w.wake.notify_all();
}

void SpeechEngine::runLine(uint64_t line, const LineJob &job) {
    Worker &w = *worker_;
    auto wanted = [&w, line] {
        std::lock_guard<std::mutex> lock(w.mutex);
        return w.line == line;
    };
    auto stream = std::make_shared<PcmStream>();
    StreamConverter converter;
    bool started = false;
    auto add = [&](std::vector<int16_t> samples) {
        if (samples.empty())
            return;
        stream->append(std::move(samples));
        if (started)
            return;
        started = true;
        // Under the lock, so that a stop given meanwhile is not undone.
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.line == line)
            output().startStream(Voice::Speech, stream);
    };
    const bool ok = job([&](const PcmBuffer &piece) {
        if (!wanted())
            return false;
        add(converter.put(piece));
        return true;
    });
    add(converter.finish());
    stream->finish();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.line != line)
        return;
    w.failed = !ok;
    if (!ok)
        output().stop(Voice::Speech);
}

void SpeechEngine::SpeakText(const QString &text) {
    LineJob job = prepareLine(text);
    prepareInBackground();
    Worker &w = *worker_;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.quit)
            return;
        ++w.line;
        w.failed = false;
        w.pending = Worker::Job{w.line, std::move(job)};
        output().stop(Voice::Speech);
    }
    w.wake.notify_all();
}

void SpeechEngine::StopSpeaking() {
    Worker &w = *worker_;
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.line;
    w.pending.reset();
    output().stop(Voice::Speech);
}

int32_t SpeechEngine::QueryState() {
    Worker &w = *worker_;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.failed)
            return kStateError;
        if (w.pending || (w.running != 0 && w.running == w.line))
            return kStateSpeaking;
    }
    return output().isPlaying(Voice::Speech) ? kStateSpeaking : kStateIdle;
}

void SpeechEngine::waitUntilSynthesised() {
    Worker &w = *worker_;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.done.wait(lock, [&w] {
        return w.quit || !w.thread.joinable() || ((w.loaded || !w.wantLoad) && !w.pending && w.running == 0);
    });
}

void SpeechEngine::ShowVoiceSettings(QWidget *, const QString &) {}

std::shared_ptr<const PcmBuffer> SpeechEngine::synthesize(const QString &) {
    return std::make_shared<const PcmBuffer>();
}

SpeechEngine::LineJob SpeechEngine::prepareLine(const QString &text) {
    return [this, text](const PieceSink &sink) {
        const std::shared_ptr<const PcmBuffer> buffer = synthesize(text);
        if (!buffer)
            return false;
        if (!buffer->samples.empty())
            sink(*buffer);
        return true;
    };
}

} // namespace k73
