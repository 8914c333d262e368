#pragma once
// Decoded sounds kept for reuse, so that the key click played on every keypad
// press is decoded once. An entry is keyed by path and kind and is valid while
// the file keeps its modification time and size; the least recently used
// entries go when the cache holds more than 16 sounds or more than 24 MB of
// samples (about 140 s of sound), the most recent one excepted.
//
// prefetch() decodes on a worker thread, so that a sound can be made ready
// before its first play; get() of a sound being prefetched waits for that
// decode instead of starting a second one.

#include "media/decode.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace k73 {

class SoundCache {
  public:
    explicit SoundCache(size_t maxEntries = 16, size_t maxBytes = 24u * 1024 * 1024);
    ~SoundCache();
    SoundCache(const SoundCache &) = delete;
    SoundCache &operator=(const SoundCache &) = delete;

    // The decoded sound, from the cache or decoded now. nullptr when the file
    // is missing or cannot be decoded as kind (also remembered, so a damaged
    // file is not decoded again until it changes).
    std::shared_ptr<const PcmBuffer> get(const QString &path, SoundKind kind);
    // Decodes in the background unless the sound is cached already.
    void prefetch(const QString &path, SoundKind kind);
    void clear();

    struct Stats {
        int hits = 0;
        int decodes = 0;
    };
    Stats stats() const;

  private:
    struct Key {
        QString path;
        SoundKind kind;
        bool operator==(const Key &o) const { return kind == o.kind && path == o.path; }
    };
    struct Stamp {
        int64_t modified = 0; // file-system clock ticks
        qint64 size = -1;
        bool operator==(const Stamp &o) const { return size == o.size && modified == o.modified; }
    };
    struct Entry {
        Key key;
        Stamp stamp;
        std::shared_ptr<const PcmBuffer> buffer; // nullptr: cannot be decoded
        bool decoding = false;
    };

    static Stamp stampOf(const QString &path);
    // Returns the entry for key made valid for stamp (decoding it on this
    // thread unless another thread is at it). Called with lock held.
    std::shared_ptr<const PcmBuffer> obtain(std::unique_lock<std::mutex> &lock, const Key &key,
                                            const Stamp &stamp);
    std::list<Entry>::iterator find(const Key &key);
    void trim();
    void workerLoop();

    const size_t maxEntries_;
    const size_t maxBytes_;
    mutable std::mutex mutex_;
    std::condition_variable decoded_;
    std::list<Entry> entries_; // most recently used first
    Stats stats_;

    std::deque<Key> queue_;
    std::condition_variable queued_;
    bool stopping_ = false;
    std::thread worker_;
};

// The process-wide cache used by the sound channels.
SoundCache &soundCache();

} // namespace k73
