/*
 * Mixes the voices into 16-bit output and carries commands to the audio thread without making it
 * wait. Callers post into a mailbox for each voice under a short lock; render() picks the mail up
 * once per call, then mixes in chunks. Sounds the audio thread is done with go back through the
 * mailbox, to be freed by a later caller. Sequence numbers let isPlaying() tell the end of an old
 * sound from that of a newer one. PcmStream publishes its chunks through an atomic count, so it
 * needs no lock.
 */
#include "media/mixercore.h"

#include "media/decode.h"

#include <algorithm>
#include <thread>

namespace k73 {

namespace {
// Sets the size of sum_, so mixChunk() must never be asked for more frames than this.
constexpr int kChunkFrames = 1024;
}

// For the threads that post commands, which may wait. The audio thread uses try_lock() instead.
void SpinLock::lock() {
    while (flag_.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

// ---- PcmStream ----------------------------------------------------------------------------

bool PcmStream::append(std::vector<int16_t> samples) {
    // Relaxed is enough here, since only the producer changes count_.
    const int n = count_.load(std::memory_order_relaxed);
    if (n >= kMaxChunks || finished())
        return false;
    const int64_t before = n > 0 ? ends_[static_cast<size_t>(n - 1)] : 0;
    // An incomplete last frame is cut off: with two channels, 5 samples become 2 frames and the
    // fifth is dropped.
    const auto added = static_cast<int64_t>(samples.size() / kMixerChannels);
    samples.resize(static_cast<size_t>(added) * kMixerChannels);
    chunks_[static_cast<size_t>(n)] = std::move(samples);
    ends_[static_cast<size_t>(n)] = before + added;
    count_.store(n + 1, std::memory_order_release); // publishes the chunk
    return true;
}

void PcmStream::finish() {
    finished_.store(true, std::memory_order_release);
}

int64_t PcmStream::frames() const {
    const int n = count_.load(std::memory_order_acquire);
    return n > 0 ? ends_[static_cast<size_t>(n - 1)] : 0;
}

int64_t PcmStream::mixInto(int64_t pos, int64_t maxFrames, int32_t *sum) const {
    // Chunks below the count are never changed again, so they can be read without a lock. With
    // chunks ending at 100 and 250, pos 120 and maxFrames 200, the search finds chunk 1, at is 20,
    // and take is 130, which is also the result.
    const int n = count_.load(std::memory_order_acquire);
    // The first chunk that ends after pos.
    const auto *end = ends_.data() + n;
    int c = static_cast<int>(std::upper_bound(ends_.data(), end, pos) - ends_.data());
    int64_t done = 0;
    while (c < n && done < maxFrames) {
        const int64_t start = c > 0 ? ends_[static_cast<size_t>(c - 1)] : 0;
        const int64_t at = pos + done - start;
        const int64_t take = std::min(maxFrames - done, ends_[static_cast<size_t>(c)] - start - at);
        const int16_t *src = chunks_[static_cast<size_t>(c)].data() + at * kMixerChannels;
        int32_t *dst = sum + done * kMixerChannels;
        for (int64_t i = 0; i < take * kMixerChannels; ++i)
            dst[i] += src[i];
        done += take;
        ++c;
    }
    return done;
}

// ---- SoftMixer -----------------------------------------------------------------------------

SoftMixer::SoftMixer() : sum_(static_cast<size_t>(kChunkFrames) * kMixerChannels) {}

SoftMixer::~SoftMixer() = default;

void SoftMixer::command(Voice voice, std::shared_ptr<const PcmBuffer> buffer,
                        std::shared_ptr<const PcmStream> stream) {
    // A negative value turns into a huge one in this cast, so the single comparison rejects both
    // ends.
    const auto v = static_cast<size_t>(voice);
    if (v >= static_cast<size_t>(kVoiceCount))
        return;
    const bool starts = buffer != nullptr || stream != nullptr;
    std::shared_ptr<const PcmBuffer> released;
    std::shared_ptr<const PcmStream> releasedStream;
    lock_.lock();
    released = std::move(mail_[v].buffer);
    releasedStream = std::move(mail_[v].stream);
    mail_[v].buffer = std::move(buffer);
    mail_[v].stream = std::move(stream);
    mail_[v].seq = issued_[v].load() + 1;
    mail_[v].pending = true;
    // Stored before the new number, because isPlaying() reads them in the opposite order: whoever
    // sees the number also sees its flag.
    issuedStart_[v].store(starts);
    issued_[v].store(mail_[v].seq);
    lock_.unlock();
    // released (a superseded command or a sound the voice let go of) is freed
    // here, on the caller's thread.
}

void SoftMixer::start(Voice voice, std::shared_ptr<const PcmBuffer> buffer) {
    if (!accepting())
        return;
    // Converted before the lock is taken, so that the slow work does not keep the audio thread
    // from its mail.
    if (buffer && (buffer->sampleRate != kMixerRate || buffer->channels != kMixerChannels))
        buffer = std::make_shared<const PcmBuffer>(convertToMixerFormat(*buffer));
    command(voice, std::move(buffer), nullptr);
}

void SoftMixer::startStream(Voice voice, std::shared_ptr<const PcmStream> stream) {
    if (!accepting())
        return;
    command(voice, nullptr, std::move(stream));
}

void SoftMixer::stop(Voice voice) {
    if (!accepting())
        return;
    command(voice, nullptr, nullptr);
}

bool SoftMixer::isPlaying(Voice voice) const {
    const auto v = static_cast<size_t>(voice);
    if (v >= static_cast<size_t>(kVoiceCount))
        return false;
    const uint64_t issued = issued_[v].load();
    // If sound 7 runs out just after command 8 was posted, ended_ is 7 and issued_ is 8, so the
    // voice still counts as playing. A stop clears the flag and shows at once, before the audio
    // thread has seen it.
    return issuedStart_[v].load() && ended_[v].load() != issued;
}

void SoftMixer::setFirstFrameObserver(std::function<void(Voice)> observer) {
    std::function<void(Voice)> released;
    lock_.lock();
    // The old observer is destroyed after the unlock, on this thread, as its captures may be
    // costly to free.
    released = std::move(observerMail_);
    observerMail_ = std::move(observer);
    observerPending_ = true;
    lock_.unlock();
}

void SoftMixer::pickUpCommands() {
    if (!lock_.try_lock())
        return; // a caller is posting a command; take it with the next buffer
    for (size_t v = 0; v < active_.size(); ++v) {
        Mailbox &m = mail_[v];
        if (!m.pending)
            continue;
        Active &a = active_[v];
        // If B replaces A, A stays in the mailbox until the next command for this voice moves it
        // out and frees it.
        std::swap(a.buffer, m.buffer); // the old buffer waits in the mailbox
        std::swap(a.stream, m.stream);
        a.seq = m.seq;
        a.pos = 0;
        // A stream without samples has not ended, as more may come; a null or empty buffer ends at
        // once.
        a.ended = a.stream ? false : !a.buffer || a.buffer->frames() == 0;
        m.pending = false;
        if (a.ended)
            ended_[v].store(a.seq);
    }
    if (observerPending_) {
        std::swap(observer_, observerMail_);
        observerPending_ = false;
    }
    lock_.unlock();
}

void SoftMixer::mixChunk(int16_t *out, int frames) {
    const size_t count = static_cast<size_t>(frames) * kMixerChannels;
    std::fill(sum_.begin(), sum_.begin() + static_cast<std::ptrdiff_t>(count), 0);
    bool firstFrame[kVoiceCount] = {};
    for (size_t v = 0; v < active_.size(); ++v) {
        Active &a = active_[v];
        if (a.ended)
            continue;
        if (a.stream) {
            // Read "finished" first: a stream seen finished has all its chunks seen too.
            const bool finished = a.stream->finished();
            const int64_t n = a.stream->mixInto(a.pos, frames, sum_.data());
            // A stream that starts empty reports its first frame only when samples arrive, since
            // pos stays 0 until then.
            firstFrame[v] = a.pos == 0 && n > 0;
            a.pos += n;
            if (finished && a.pos >= a.stream->frames()) {
                a.ended = true;
                ended_[v].store(a.seq);
            }
            continue;
        }
        const int64_t total = a.buffer->frames();
        const int64_t n = std::min<int64_t>(frames, total - a.pos);
        const int16_t *src = a.buffer->samples.data() + a.pos * kMixerChannels;
        for (int64_t i = 0; i < n * kMixerChannels; ++i)
            sum_[static_cast<size_t>(i)] += src[i];
        firstFrame[v] = a.pos == 0 && n > 0;
        a.pos += n;
        if (a.pos >= total) {
            a.ended = true;
            ended_[v].store(a.seq);
        }
    }
    // Clamped only after all voices are added: two samples of 30000 give 60000, which becomes
    // 32767 instead of wrapping to a negative value.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum_[i], INT16_MIN, INT16_MAX));
    if (observer_)
        for (int v = 0; v < kVoiceCount; ++v)
            if (firstFrame[v])
                observer_(static_cast<Voice>(v));
}

void SoftMixer::render(int16_t *out, int frames) {
    pickUpCommands();
    while (frames > 0) {
        // A request for 2500 frames is mixed as 1024, 1024 and 452.
        const int n = std::min(frames, kChunkFrames);
        mixChunk(out, n);
        out += static_cast<size_t>(n) * kMixerChannels;
        frames -= n;
    }
}

} // namespace k73
