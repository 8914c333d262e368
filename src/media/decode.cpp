#include "media/decode.h"

#include "media/medialibraries.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace k73 {

namespace {

int16_t toS16(float v) {
    const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return static_cast<int16_t>(std::lrint(scaled));
}

// Reduces any channel layout to mono or stereo (the first two channels are
// front left and right in every layout libsndfile reports).
std::vector<float> toAtMostStereo(const float *samples, int64_t frames, int channels) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        out[static_cast<size_t>(2 * i)] = samples[i * channels];
        out[static_cast<size_t>(2 * i + 1)] = samples[i * channels + 1];
    }
    return out;
}

// Sample-rate conversion through SDL's audio stream (band-limited resampler),
// fed in blocks so that a long sound is not held twice in float form.
bool resampleWithSdl(const float *samples, int64_t frames, int channels, int sampleRate, PcmBuffer &out) {
    const SdlLibrary *sdl = sdlLibrary();
    if (!sdl)
        return false;
    SDL_AudioStream *stream = sdl->SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), sampleRate,
                                                      AUDIO_S16SYS, kMixerChannels, kMixerRate);
    if (!stream)
        return false;
    const double ratio = static_cast<double>(kMixerRate) / sampleRate;
    out.samples.reserve(static_cast<size_t>(static_cast<double>(frames) * ratio + 64) * kMixerChannels);
    std::vector<int16_t> chunk(16384);
    auto drain = [&] {
        int got;
        while ((got = sdl->SDL_AudioStreamGet(stream, chunk.data(), static_cast<int>(chunk.size() * 2))) > 0)
            out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + got / 2);
        return got == 0;
    };
    constexpr int64_t kBlock = 8192;
    bool ok = true;
    for (int64_t done = 0; ok && done < frames; done += kBlock) {
        const int64_t n = std::min(kBlock, frames - done);
        ok = sdl->SDL_AudioStreamPut(stream, samples + done * channels,
                                     static_cast<int>(n * channels * static_cast<int64_t>(sizeof(float)))) ==
                 0 &&
             drain();
    }
    // SDL's flush leaves the last stretch of the resampler's input behind;
    // feed silence past the end and cut the result to the exact length.
    const std::vector<float> silence(static_cast<size_t>(std::max(sampleRate / 10, 1024)) * channels, 0.0f);
    ok = ok &&
         sdl->SDL_AudioStreamPut(stream, silence.data(), static_cast<int>(silence.size() * sizeof(float))) ==
             0 &&
         sdl->SDL_AudioStreamFlush(stream) == 0 && drain();
    sdl->SDL_FreeAudioStream(stream);
    sdl->SDL_TLSCleanup(); // SDL's per-thread error text: decoding runs on threads that end
    const auto expected = static_cast<size_t>(frames * kMixerRate / sampleRate) * kMixerChannels;
    if (out.samples.size() > expected)
        out.samples.resize(expected);
    return ok;
}

} // namespace

PcmBuffer convertToMixerFormat(const float *samples, int64_t frames, int channels, int sampleRate) {
    PcmBuffer out;
    out.sampleRate = kMixerRate;
    out.channels = kMixerChannels;
    if (frames <= 0 || channels <= 0 || sampleRate <= 0 || !samples)
        return out;
    std::vector<float> reduced;
    if (channels > 2) {
        reduced = toAtMostStereo(samples, frames, channels);
        samples = reduced.data();
        channels = 2;
    }
    if (sampleRate == kMixerRate) {
        out.samples.resize(static_cast<size_t>(frames) * kMixerChannels);
        for (int64_t i = 0; i < frames; ++i) {
            const float l = samples[i * channels];
            const float r = channels == 2 ? samples[i * channels + 1] : l;
            out.samples[static_cast<size_t>(2 * i)] = toS16(l);
            out.samples[static_cast<size_t>(2 * i + 1)] = toS16(r);
        }
        return out;
    }
    if (!resampleWithSdl(samples, frames, channels, sampleRate, out))
        out.samples.clear();
    return out;
}

PcmBuffer convertToMixerFormat(const PcmBuffer &in) {
    if (in.sampleRate == kMixerRate && in.channels == kMixerChannels)
        return in;
    const int64_t frames = in.frames();
    std::vector<float> f(static_cast<size_t>(frames) * std::max(in.channels, 0));
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<float>(in.samples[i]) / 32768.0f;
    return convertToMixerFormat(f.data(), frames, in.channels, in.sampleRate);
}

StreamConverter::~StreamConverter() {
    // A converter that made no stream never needed SDL.
    if (const SdlLibrary *sdl = stream_ || failed_ ? sdlLibrary() : nullptr) {
        if (stream_)
            sdl->SDL_FreeAudioStream(stream_);
        // SDL's per-thread error text, left by a failure on a thread that ends.
        sdl->SDL_TLSCleanup();
    }
}

void StreamConverter::drain(std::vector<int16_t> &out) {
    int16_t chunk[4096];
    int got;
    while ((got = sdlLibrary()->SDL_AudioStreamGet(stream_, chunk, static_cast<int>(sizeof chunk))) > 0)
        out.insert(out.end(), chunk, chunk + got / 2);
}

std::vector<int16_t> StreamConverter::put(const PcmBuffer &piece) {
    std::vector<int16_t> out;
    if (failed_ || piece.channels <= 0 || piece.sampleRate <= 0 || piece.samples.empty())
        return out;
    if (!stream_ && rate_ == 0) {
        rate_ = piece.sampleRate;
        channels_ = piece.channels;
        if (rate_ != kMixerRate || channels_ != kMixerChannels) {
            const SdlLibrary *sdl = sdlLibrary();
            stream_ = sdl ? sdl->SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(std::min(channels_, 2)),
                                                    rate_, AUDIO_S16SYS, kMixerChannels, kMixerRate)
                          : nullptr;
            failed_ = stream_ == nullptr;
        }
    }
    if (failed_ || piece.sampleRate != rate_ || piece.channels != channels_)
        return out;
    const int64_t frames = piece.frames();
    inFrames_ += frames;
    if (!stream_) {
        out = piece.samples;
        outSamples_ += static_cast<int64_t>(out.size());
        return out;
    }
    std::vector<int16_t> reduced;
    const int16_t *src = piece.samples.data();
    if (channels_ > 2) {
        reduced.resize(static_cast<size_t>(frames) * 2);
        for (int64_t i = 0; i < frames; ++i) {
            reduced[static_cast<size_t>(2 * i)] = src[i * channels_];
            reduced[static_cast<size_t>(2 * i + 1)] = src[i * channels_ + 1];
        }
        src = reduced.data();
    }
    const int bytes =
        static_cast<int>(frames * std::min(channels_, 2) * static_cast<int64_t>(sizeof(int16_t)));
    if (sdlLibrary()->SDL_AudioStreamPut(stream_, src, bytes) != 0) {
        failed_ = true;
        return out;
    }
    drain(out);
    outSamples_ += static_cast<int64_t>(out.size());
    return out;
}

std::vector<int16_t> StreamConverter::finish() {
    std::vector<int16_t> out;
    if (!stream_ || failed_)
        return out;
    // As in the whole-sound conversion: silence past the end pushes the last
    // stretch out of the resampler, and the result is cut to the exact length.
    const std::vector<int16_t> silence(
        static_cast<size_t>(std::max(rate_ / 10, 1024)) * std::min(channels_, 2), 0);
    const SdlLibrary *sdl = sdlLibrary();
    if (sdl->SDL_AudioStreamPut(stream_, silence.data(),
                                static_cast<int>(silence.size() * sizeof(int16_t))) != 0 ||
        sdl->SDL_AudioStreamFlush(stream_) != 0)
        return out;
    drain(out);
    const int64_t expected = inFrames_ * kMixerRate / rate_ * kMixerChannels;
    const int64_t room = std::max<int64_t>(expected - outSamples_, 0);
    if (static_cast<int64_t>(out.size()) > room)
        out.resize(static_cast<size_t>(room));
    outSamples_ += static_cast<int64_t>(out.size());
    return out;
}

namespace {

bool isWaveContainer(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return true;
    default: return false;
    }
}

// Reads the whole file: frame counts in the header of an MP3 are estimates,
// so reading goes on until the decoder returns nothing more.
std::shared_ptr<PcmBuffer> decodeWithSndfile(const QString &path, SoundKind kind) {
    const SndfileLibrary *sndfile = sndfileLibrary();
    if (!sndfile)
        return nullptr;
    SF_INFO info{};
    const QByteArray name = QFile::encodeName(path);
    SNDFILE *f = sndfile->sf_open(name.constData(), SFM_READ, &info);
    if (!f)
        return nullptr;
    if (info.channels <= 0 || info.samplerate <= 0 ||
        (kind == SoundKind::Wave && !isWaveContainer(info.format))) {
        sndfile->sf_close(f);
        return nullptr;
    }
    const int channels = info.channels;
    const int64_t maxFrames = static_cast<int64_t>(info.samplerate) * kMaxDecodeSeconds;
    std::vector<float> all;
    if (info.frames > 0 && info.frames < maxFrames)
        all.reserve(static_cast<size_t>(info.frames) * channels);
    std::vector<float> block(static_cast<size_t>(4096) * channels);
    int64_t total = 0;
    while (total < maxFrames) {
        const sf_count_t want = static_cast<sf_count_t>(std::min<int64_t>(4096, maxFrames - total));
        const sf_count_t got = sndfile->sf_readf_float(f, block.data(), want);
        if (got <= 0)
            break;
        all.insert(all.end(), block.begin(), block.begin() + got * channels);
        total += got;
    }
    const int err = sndfile->sf_error(f);
    sndfile->sf_close(f);
    // A decoding error before any sound was read is a file that cannot be
    // played; one further in keeps what was read (a truncated file).
    if (err != SF_ERR_NO_ERROR && total == 0)
        return nullptr;
    return std::make_shared<PcmBuffer>(convertToMixerFormat(all.data(), total, channels, info.samplerate));
}

} // namespace

std::shared_ptr<PcmBuffer> decodeSoundFile(const QString &path, SoundKind kind) {
    if (kind == SoundKind::Midi) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        // MIDI files are small; anything huge is not one.
        constexpr qint64 kMaxMidiBytes = 16 * 1024 * 1024;
        if (file.size() > kMaxMidiBytes)
            return nullptr;
        return renderMidi(file.readAll());
    }
    return decodeWithSndfile(path, kind);
}

} // namespace k73
