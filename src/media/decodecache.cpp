/*
 * Callers of get() and the worker thread fed by prefetch() both end in obtain(), which hands out a
 * stored buffer or decodes the file itself. One mutex guards the entry list, the queue, the
 * counters and the stop flag, and it is released while a file is examined or decoded. An entry
 * marked as decoding stands for the thread at work on it: others wait on decoded_, while queued_
 * wakes the worker for new work or shutdown.
 */
#include "media/decodecache.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace k73 {

SoundCache::SoundCache(size_t maxEntries, size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {
    detail::touchMidiSynth();
}

SoundCache::~SoundCache() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep. A decode already running is finished before the join returns.
        stopping_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

SoundCache::Stamp SoundCache::stampOf(const QString &path) {
    // std::filesystem rather than QFileInfo: no conversion to local time
    // (and so no time-zone lookup) on the worker thread.
    const std::filesystem::path p(QFile::encodeName(path).toStdString());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec))
        return {};
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return {};
    const auto modified = std::filesystem::last_write_time(p, ec);
    if (ec)
        return {};
    return {static_cast<int64_t>(modified.time_since_epoch().count()), static_cast<qint64>(size)};
}

std::list<SoundCache::Entry>::iterator SoundCache::find(const Key &key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key == key)
            return it;
    return entries_.end();
}

std::shared_ptr<const PcmBuffer> SoundCache::obtain(std::unique_lock<std::mutex> &lock, const Key &key,
                                                    const Stamp &stamp) {
    for (;;) {
        auto it = find(key);
        if (it != entries_.end() && it->decoding) {
            // The wait gives up the lock, so the entry may have been changed or erased by the time
            // it returns; the loop looks it up afresh.
            decoded_.wait(lock);
            continue;
        }
        if (it != entries_.end() && it->stamp == stamp) {
            entries_.splice(entries_.begin(), entries_, it);
            ++stats_.hits;
            return it->buffer;
        }
        if (it == entries_.end()) {
            // The decoding mark must be set before the lock is released: it makes other threads
            // wait and keeps trim() and clear() from erasing the entry.
            entries_.push_front(Entry{key, stamp, nullptr, true});
        } else {
            entries_.splice(entries_.begin(), entries_, it);
            it->stamp = stamp;
            it->buffer.reset();
            it->decoding = true;
        }
        ++stats_.decodes;
        lock.unlock();
        std::shared_ptr<const PcmBuffer> buffer;
        if (stamp.size >= 0)
            buffer = decodeSoundFile(key.path, key.kind);
        lock.lock();
        // The entry may have moved but is never removed while decoding.
        it = find(key);
        it->buffer = buffer;
        it->decoding = false;
        trim();
        decoded_.notify_all();
        // The local pointer is returned because trim() may just have erased the entry, if other
        // sounds moved ahead of it during the decode.
        return buffer;
    }
}

// Walks from the most recent entry to the oldest, adding up what is kept. With a 24 MB limit and
// entries of 10, 10, 6 and 3 MB, the third would make 26 and goes, while the fourth makes 23 and
// stays. Buffers still held by callers outlive their entries.
void SoundCache::trim() {
    size_t bytes = 0;
    size_t count = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const size_t size = it->buffer ? it->buffer->samples.size() * sizeof(int16_t) : 0;
        ++count;
        // The most recent entry stays even when it alone is over the limit.
        if (!it->decoding && count > 1 && (count > maxEntries_ || bytes + size > maxBytes_)) {
            it = entries_.erase(it);
            --count;
            continue;
        }
        bytes += size;
        ++it;
    }
}

std::shared_ptr<const PcmBuffer> SoundCache::get(const QString &path, SoundKind kind) {
    // Taken before decoding, so a file rewritten meanwhile keeps the older stamp and is decoded
    // again at the next request.
    const Stamp stamp = stampOf(path);
    if (stamp.size < 0)
        return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    return obtain(lock, Key{QFileInfo(path).absoluteFilePath(), kind}, stamp);
}

void SoundCache::prefetch(const QString &path, SoundKind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_)
        return;
    queue_.push_back(Key{QFileInfo(path).absoluteFilePath(), kind});
    if (!worker_.joinable())
        worker_ = std::thread([this] { workerLoop(); });
    queued_.notify_one();
}

void SoundCache::workerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        const Key key = queue_.front();
        queue_.pop_front();
        lock.unlock();
        const Stamp stamp = stampOf(key.path);
        lock.lock();
        if (stamp.size >= 0)
            obtain(lock, key, stamp);
    }
}

void SoundCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->decoding ? std::next(it) : entries_.erase(it);
}

SoundCache::Stats SoundCache::stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

SoundCache &soundCache() {
    static SoundCache cache;
    return cache;
}

} // namespace k73
