#include "media/speechengine.h"

#include "media/decode.h"
#include "media/speechjapanese.h"

#include <QHash>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace k73 {

namespace {
void releaseFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

SpeechEngine::Factory &factory() {
    static SpeechEngine::Factory f;
    return f;
}

// Lines waiting to be prepared; an older wish gives way to a newer one.
constexpr size_t kMaxPrepares = 4;
// Cached audio is handed to the mixer in parts of these many frames: a small
// first one, so that playing starts at once, then larger ones.
constexpr int64_t kFirstPartFrames = 1024;
constexpr int64_t kPartFrames = 8192;
} // namespace

// A line's audio as it was synthesised (the synthesiser's own rate).
struct SpeechEngine::Entry {
    std::vector<PcmBuffer> pieces;
    size_t bytes = 0;
    uint64_t used = 0; // when it was last asked for, for the eviction
};

struct SpeechEngine::Job {
    uint64_t line = 0; // the SpeakText it plays for; 0: only prepared
    QString key;
    LineJob run;
    std::shared_ptr<const Entry> cached; // play this instead of synthesising
};

// The speech thread: it sleeps until a line is handed over or one is to be
// prepared. A line to speak always goes first; a newer one, or a stop, makes
// the running one give up at its next piece (and a child process of the
// synthesiser is ended at once, see lineWanted()).
struct SpeechEngine::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::thread thread;
    // Guarded by mutex.
    uint64_t line = 0;          // the line wanted now; every SpeakText and stop counts one up
    std::optional<Job> pending; // handed over, not yet begun
    std::deque<Job> prepares;   // to be prepared, oldest first
    bool busy = false;          // a job runs
    QString runningKey;         // its cache key
    uint64_t runningPlay = 0;   // the line it plays for; 0 while it only prepares
    bool wantLoad = false;
    bool loaded = false;
    bool failed = false; // the last line could not be synthesised
    bool quit = false;
    QHash<QString, std::shared_ptr<Entry>> cache;
    size_t cacheBytes = 0;
    size_t cacheLimit = kDefaultCacheBytes;
    uint64_t clock = 0;

    // Caller holds mutex.
    bool runningWanted() const {
        if (quit)
            return false;
        if (runningPlay != 0)
            return runningPlay == line;
        return !pending;
    }
    void evictTo(size_t limit) {
        while (cacheBytes > limit && !cache.isEmpty()) {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it.value()->used < oldest.value()->used)
                    oldest = it;
            cacheBytes -= oldest.value()->bytes;
            cache.erase(oldest);
        }
    }
};

namespace {

// Turns a line's pieces into a stream on the speech voice, as they come; the
// stream starts with its first samples. Speech thread only.
class Feeder {
  public:
    using StartFn = std::function<void(uint64_t line, const std::shared_ptr<const PcmStream> &)>;
    using WantedFn = std::function<bool(uint64_t line)>;
    Feeder(StartFn start, WantedFn wanted) : start_(std::move(start)), wanted_(std::move(wanted)) {}

    // Plays pieces [fed, end) for line (a newer line than the one fed so far
    // starts over from the first piece); false once line is no longer wanted.
    bool feed(const std::vector<PcmBuffer> &pieces, uint64_t line) {
        if (line == 0)
            return true;
        if (line != line_) {
            finish();
            line_ = line;
            stream_ = std::make_shared<PcmStream>();
            converter_ = std::make_unique<StreamConverter>();
            fed_ = 0;
            started_ = false;
        }
        for (; fed_ < pieces.size(); ++fed_) {
            const PcmBuffer &p = pieces[fed_];
            const int64_t frames = p.frames();
            for (int64_t at = 0; at < frames;) {
                const int64_t n = std::min(frames - at, started_ ? kPartFrames : kFirstPartFrames);
                PcmBuffer part;
                part.sampleRate = p.sampleRate;
                part.channels = p.channels;
                part.samples.assign(p.samples.begin() + at * p.channels,
                                    p.samples.begin() + (at + n) * p.channels);
                add(converter_->put(part));
                at += n;
                if (!wanted_(line_))
                    return false;
            }
        }
        return true;
    }
    void finish() {
        if (!stream_)
            return;
        add(converter_->finish());
        stream_->finish();
        stream_.reset();
        converter_.reset();
        line_ = 0;
    }

  private:
    void add(std::vector<int16_t> samples) {
        if (samples.empty())
            return;
        stream_->append(std::move(samples));
        if (started_)
            return;
        started_ = true;
        start_(line_, stream_);
    }

    StartFn start_;
    WantedFn wanted_;
    uint64_t line_ = 0;
    std::shared_ptr<PcmStream> stream_;
    std::unique_ptr<StreamConverter> converter_;
    size_t fed_ = 0;
    bool started_ = false;
};

} // namespace

std::unique_ptr<SpeechEngine> SpeechEngine::create(QString *why) {
    if (factory())
        return factory()(why);
    return JapaneseSpeechEngine::open(why);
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
        w.prepares.clear();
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
    if (!w.thread.joinable())
        w.thread = std::thread([this] { runLoop(); });
    w.wake.notify_all();
}

void SpeechEngine::runLoop() {
    Worker &w = *worker_;
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] {
            return w.quit || (w.wantLoad && !w.loaded) || (w.loaded && (w.pending || !w.prepares.empty()));
        });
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
        Job job;
        if (w.pending) {
            job = std::move(*w.pending);
            w.pending.reset();
        } else {
            job = std::move(w.prepares.front());
            w.prepares.pop_front();
            if (w.cache.contains(job.key))
                continue;
        }
        w.busy = true;
        w.runningKey = job.key;
        w.runningPlay = job.line;
        lock.unlock();
        if (job.cached)
            playCached(job);
        else
            render(job);
        // A line's synthesis passes through buffers of some megabytes (the
        // child's WAV, its copy, the converted parts) that the allocator of
        // this thread would otherwise keep: they go back to the system.
        releaseFreeMemory();
        lock.lock();
        w.busy = false;
        w.runningKey.clear();
        w.runningPlay = 0;
        w.done.notify_all();
    }
    w.done.notify_all();
}

bool SpeechEngine::lineWanted() const {
    Worker &w = *worker_;
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.runningWanted();
}

void SpeechEngine::playCached(const Job &job) {
    Worker &w = *worker_;
    Feeder feeder(
        [this, &w](uint64_t line, const std::shared_ptr<const PcmStream> &s) {
            // Under the lock, so that a stop given meanwhile is not undone.
            std::lock_guard<std::mutex> lock(w.mutex);
            if (w.line == line)
                output().startStream(Voice::Speech, s);
        },
        [&w](uint64_t line) {
            std::lock_guard<std::mutex> lock(w.mutex);
            return !w.quit && w.line == line;
        });
    feeder.feed(job.cached->pieces, job.line);
    feeder.finish();
}

void SpeechEngine::render(const Job &job) {
    Worker &w = *worker_;
    auto entry = std::make_shared<Entry>();
    auto playLine = [&w] {
        std::lock_guard<std::mutex> lock(w.mutex);
        return w.runningPlay;
    };
    Feeder feeder(
        [this, &w](uint64_t line, const std::shared_ptr<const PcmStream> &s) {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (w.line == line && w.runningPlay == line)
                output().startStream(Voice::Speech, s);
        },
        [&w](uint64_t line) {
            std::lock_guard<std::mutex> lock(w.mutex);
            return !w.quit && w.line == line && w.runningPlay == line;
        });
    bool refused = false;
    const bool ok = job.run([&](const PcmBuffer &piece) {
        if (!lineWanted()) {
            refused = true;
            return false;
        }
        if (!piece.samples.empty()) {
            entry->pieces.push_back(piece);
            entry->bytes += piece.samples.size() * sizeof(int16_t);
        }
        if (!feeder.feed(entry->pieces, playLine())) {
            refused = true;
            return false;
        }
        return true;
    });
    // A job that stopped because its line was no longer wanted gave up; one
    // that failed while it was wanted failed.
    const bool wanted = lineWanted();
    const bool gaveUp = refused || (!ok && !wanted);
    const bool whole = ok && !refused;
    // A line asked for after its last piece was made plays now.
    if (whole && wanted)
        feeder.feed(entry->pieces, playLine());
    feeder.finish();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (whole && entry->bytes <= w.cacheLimit && !w.cache.contains(job.key)) {
        entry->used = ++w.clock;
        w.cache.insert(job.key, entry);
        w.cacheBytes += entry->bytes;
        w.evictTo(w.cacheLimit);
    }
    const uint64_t play = w.runningPlay;
    if (play != 0 && play == w.line && !gaveUp) {
        w.failed = !ok;
        if (!ok)
            output().stop(Voice::Speech);
    } else if (play == 0 && gaveUp && !w.quit) {
        // Put off for a line to speak: prepared after it.
        w.prepares.push_front(job);
    }
}

QString SpeechEngine::cacheKey(const QString &text) const {
    return voiceKey() + QChar(0x1F) + text;
}

void SpeechEngine::SpeakText(const QString &text) {
    speakJob(cacheKey(text), prepareLine(text));
}

void SpeechEngine::speakJob(const QString &key, LineJob job) {
    prepareInBackground();
    Worker &w = *worker_;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.quit)
            return;
        ++w.line;
        w.failed = false;
        output().stop(Voice::Speech);
        if (const auto it = w.cache.constFind(key); it != w.cache.constEnd()) {
            it.value()->used = ++w.clock;
            w.pending = Job{w.line, key, {}, it.value()};
        } else if (w.busy && w.runningKey == key && w.runningPlay == 0) {
            // Being prepared right now: it plays as soon as its audio is there.
            w.runningPlay = w.line;
            w.pending.reset();
        } else {
            w.pending = Job{w.line, key, std::move(job), nullptr};
        }
    }
    w.wake.notify_all();
}

void SpeechEngine::prepare(const QString &text) {
    if (text.trimmed().isEmpty())
        return;
    const QString key = cacheKey(text);
    Worker &w = *worker_;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.quit || w.cache.contains(key) || (w.busy && w.runningKey == key) ||
            (w.pending && w.pending->key == key))
            return;
        for (const Job &j : w.prepares)
            if (j.key == key)
                return;
    }
    LineJob job = prepareLine(text);
    prepareInBackground();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.prepares.push_back(Job{0, key, std::move(job), nullptr});
        while (w.prepares.size() > kMaxPrepares)
            w.prepares.pop_front();
    }
    w.wake.notify_all();
}

bool SpeechEngine::isPrepared(const QString &text) const {
    const QString key = cacheKey(text);
    Worker &w = *worker_;
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.cache.contains(key);
}

void SpeechEngine::setCacheLimit(size_t bytes) {
    Worker &w = *worker_;
    std::lock_guard<std::mutex> lock(w.mutex);
    w.cacheLimit = bytes;
    w.evictTo(bytes);
}

size_t SpeechEngine::cachedBytes() const {
    Worker &w = *worker_;
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.cacheBytes;
}

void SpeechEngine::clearCache() {
    Worker &w = *worker_;
    std::lock_guard<std::mutex> lock(w.mutex);
    w.evictTo(0);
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
        if (w.pending || (w.busy && w.runningPlay != 0 && w.runningPlay == w.line))
            return kStateSpeaking;
    }
    return output().isPlaying(Voice::Speech) ? kStateSpeaking : kStateIdle;
}

void SpeechEngine::waitUntilSynthesised() {
    Worker &w = *worker_;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.done.wait(lock, [&w] {
        return w.quit || !w.thread.joinable() ||
               ((w.loaded || !w.wantLoad) && !w.pending && !w.busy && w.prepares.empty());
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
