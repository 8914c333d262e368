// The encoded ride videos: H.264 + AAC in .mp4 and .mkv, VP9 + Opus in .webm,
// by FFmpeg's libraries. The board's pictures are converted to YUV 4:2:0 by
// libswscale, the mixer's 44.1 kHz sound to the audio codec's format and rate
// (Opus takes 48 kHz) by libswresample.
//
// The caller's thread draws the board and mixes the sound; the picture is
// converted there (only the part that changed), while the video and the sound
// are encoded each on a thread of its own (the video encoder with its own
// threads besides). The two threads' packets are written in one order that
// depends only on their timestamps, never on which thread was quicker.

#include "videosink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace faretool {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the board's RGB32 pictures are read as BGRA bytes");

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// What one thread hands the next: at most `room` items wait; pop() waits for
// one and is false once the queue is closed and empty.
template <class T>
class Handoff {
  public:
    explicit Handoff(size_t room) : room_(room) {}
    void push(T item) {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [this] { return items_.size() < room_; });
        items_.push_back(std::move(item));
        ready_.notify_one();
    }
    bool pop(T &item) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
        if (items_.empty())
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        space_.notify_one();
        return true;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

  private:
    const size_t room_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<T> items_;
    bool closed_ = false;
};

// The packets of the two streams, each arriving in its own order, written
// merged by decoding time (the video's first where they tie): a packet is
// written once the other stream has one as late or has ended. The file is
// then the same whichever encoder runs ahead.
class PacketMerge {
  public:
    PacketMerge() = default;
    PacketMerge(const PacketMerge &) = delete;
    PacketMerge &operator=(const PacketMerge &) = delete;
    ~PacketMerge() {
        for (auto &q : queued_)
            for (AVPacket *p : q)
                av_packet_free(&p);
    }
    void start(AVFormatContext *oc, AVStream *video, AVStream *audio) {
        oc_ = oc;
        streams_[0] = video;
        streams_[1] = audio;
    }
    // Takes the packet (its timestamps in its stream's time base); false
    // once writing has failed (error()).
    bool put(int which, AVPacket *packet) {
        std::lock_guard lock(mutex_);
        AVPacket *p = av_packet_alloc();
        if (p)
            av_packet_move_ref(p, packet);
        queued_[which].push_back(p);
        return write();
    }
    bool end(int which) {
        std::lock_guard lock(mutex_);
        ended_[which] = true;
        return write();
    }
    QString error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

  private:
    bool write() {
        while (error_.isEmpty()) {
            int next;
            if (!queued_[0].empty() && !queued_[1].empty())
                next = av_compare_ts(queued_[0].front()->dts, streams_[0]->time_base, queued_[1].front()->dts,
                                     streams_[1]->time_base) <= 0
                           ? 0
                           : 1;
            else if (!queued_[0].empty() && ended_[1])
                next = 0;
            else if (!queued_[1].empty() && ended_[0])
                next = 1;
            else
                break;
            AVPacket *p = queued_[next].front();
            queued_[next].pop_front();
            if (!p) {
                error_ = QStringLiteral("out of memory");
                break;
            }
            const int rc = av_interleaved_write_frame(oc_, p);
            av_packet_free(&p);
            if (rc < 0)
                error_ = avError(rc);
        }
        return error_.isEmpty();
    }

    std::mutex mutex_;
    AVFormatContext *oc_ = nullptr;
    AVStream *streams_[2] = {};
    std::deque<AVPacket *> queued_[2];
    bool ended_[2] = {};
    QString error_;
};

class EncodedSink : public VideoSink {
  public:
    ~EncodedSink() override {
        // Threads still running are stopped: nothing more is encoded.
        abandoned_ = true;
        stopThreads();
        if (oc_ && oc_->pb)
            avio_closep(&oc_->pb);
        avformat_free_context(oc_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        av_packet_free(&videoPacket_);
        av_packet_free(&audioPacket_);
        sws_freeContext(areaScale_);
        swr_free(&resample_);
        if (fifo_)
            av_audio_fifo_free(fifo_);
        if (!finished_ && !tempPath_.isEmpty())
            QFile::remove(tempPath_);
    }

    bool open(const QString &out, VideoKind kind, int width, int height, int fps, QString *why) {
        const QFileInfo target(out);
        finalPath_ = target.absoluteFilePath();
        {
            // A fresh name beside the output, with the output's ending.
            QTemporaryFile temp(QDir(target.absolutePath())
                                    .filePath(QStringLiteral(".%1.partial-XXXXXX.%2")
                                                  .arg(target.completeBaseName(), target.suffix())));
            temp.setAutoRemove(false);
            if (!temp.open()) {
                *why = temp.errorString();
                return false;
            }
            tempPath_ = temp.fileName();
        }
        const QByteArray path = QFile::encodeName(tempPath_);
        const char *format = kind == VideoKind::Mp4 ? "mp4" : kind == VideoKind::WebM ? "webm" : "matroska";
        int rc = avformat_alloc_output_context2(&oc_, nullptr, format, path.constData());
        if (rc < 0 || !oc_)
            return failed(why, QStringLiteral("no %1 writer: %2").arg(QLatin1String(format), avError(rc)));
        const bool vp9 = kind == VideoKind::WebM;

        // Video.
        const AVCodec *vc =
            vp9 ? avcodec_find_encoder_by_name("libvpx-vp9") : avcodec_find_encoder_by_name("libx264");
        if (!vc)
            vc = avcodec_find_encoder(vp9 ? AV_CODEC_ID_VP9 : AV_CODEC_ID_H264);
        if (!vc)
            return failed(why, QStringLiteral("FFmpeg has no %1 encoder here").arg(vp9 ? "VP9" : "H.264"));
        videoStream_ = avformat_new_stream(oc_, nullptr);
        video_ = avcodec_alloc_context3(vc);
        video_->width = width;
        video_->height = height;
        video_->time_base = AVRational{1, fps};
        video_->framerate = AVRational{fps, 1};
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->gop_size = fps * 2;
        // The encoders' own threads (one thread is the library's default).
        video_->thread_count = 0;
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = AVCOL_SPC_BT709;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        if (vp9) {
            // Constant quality, fast: the board is flat colour and mostly
            // still.
            video_->bit_rate = 0;
            av_opt_set(video_->priv_data, "crf", "24", 0);
            av_opt_set(video_->priv_data, "deadline", "realtime", 0);
            av_opt_set(video_->priv_data, "cpu-used", "8", 0);
            av_opt_set(video_->priv_data, "row-mt", "1", 0);
            av_opt_set(video_->priv_data, "tile-columns", "2", 0);
            // No frames held back for look-ahead: the realtime deadline
            // makes nothing of them, and at scale 4 they held a hundred
            // megabytes.
            av_opt_set(video_->priv_data, "lag-in-frames", "0", 0);
            video_->thread_count = 8;
        } else {
            av_opt_set(video_->priv_data, "preset", "veryfast", 0);
            // No reordered frames: every container then starts the picture
            // at 0 with the sound.
            video_->max_b_frames = 0;
            // The board is flat colour, stands still most of the time and
            // moves by whole pixels: a constant quantiser (no look-ahead
            // analysis of each frame at half size, which CRF needs), no
            // weighted prediction, whole-pixel motion search.
            av_opt_set(video_->priv_data, "x264-params",
                       "qp=18:rc-lookahead=0:mbtree=0:scenecut=0:weightp=0:subme=0:me=dia", 0);
        }
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
            video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(video_, vc, nullptr)) < 0)
            return failed(why, QStringLiteral("the video encoder does not start: %1").arg(avError(rc)));
        avcodec_parameters_from_context(videoStream_->codecpar, video_);
        videoStream_->time_base = video_->time_base;
        videoStream_->avg_frame_rate = video_->framerate;

        // Audio.
        const AVCodec *ac =
            vp9 ? avcodec_find_encoder_by_name("libopus") : avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!ac && vp9)
            ac = avcodec_find_encoder(AV_CODEC_ID_OPUS);
        if (!ac)
            return failed(why, QStringLiteral("FFmpeg has no %1 encoder here").arg(vp9 ? "Opus" : "AAC"));
        audioStream_ = avformat_new_stream(oc_, nullptr);
        audio_ = avcodec_alloc_context3(ac);
        audio_->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        audio_->sample_rate = vp9 ? 48000 : kRideAudioRate;
        av_channel_layout_default(&audio_->ch_layout, 2);
        audio_->bit_rate = vp9 ? 128000 : 192000;
        audio_->time_base = AVRational{1, audio_->sample_rate};
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
            audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (!vp9) {
            // FFmpeg's AAC encoder with its quick coder, left and right
            // coded apart: the board's sound is the same on both sides, and
            // the search for mid/side coding took three times as long as the
            // rest of the sound's encoding.
            av_opt_set(audio_->priv_data, "aac_coder", "fast", 0);
            av_opt_set(audio_->priv_data, "aac_ms", "0", 0);
        }
        if ((rc = avcodec_open2(audio_, ac, nullptr)) < 0)
            return failed(why, QStringLiteral("the audio encoder does not start: %1").arg(avError(rc)));
        avcodec_parameters_from_context(audioStream_->codecpar, audio_);
        audioStream_->time_base = audio_->time_base;
        frameSize_ = audio_->frame_size > 0 ? audio_->frame_size : 1024;

        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        rc = swr_alloc_set_opts2(&resample_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate,
                                 &stereo, AV_SAMPLE_FMT_S16, kRideAudioRate, 0, nullptr);
        if (rc < 0 || swr_init(resample_) < 0)
            return failed(why, QStringLiteral("the sound cannot be resampled"));
        fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, frameSize_ * 4);

        picture_ = av_frame_alloc();
        picture_->format = AV_PIX_FMT_YUV420P;
        picture_->width = width;
        picture_->height = height;
        sound_ = av_frame_alloc();
        videoPacket_ = av_packet_alloc();
        audioPacket_ = av_packet_alloc();
        if (!fifo_ || !picture_ || !sound_ || !videoPacket_ || !audioPacket_ ||
            av_frame_get_buffer(picture_, 0) < 0)
            return failed(why, QStringLiteral("out of memory"));

        // Black where the board does not reach (a padding row).
        for (int plane = 0; plane < 3; ++plane)
            memset(picture_->data[plane], plane == 0 ? 16 : 128,
                   static_cast<size_t>(picture_->linesize[plane]) * (plane == 0 ? height : (height + 1) / 2));

        if ((rc = avio_open(&oc_->pb, path.constData(), AVIO_FLAG_WRITE)) < 0)
            return failed(why, avError(rc));
        if ((rc = avformat_write_header(oc_, nullptr)) < 0)
            return failed(why, QStringLiteral("the file's header: %1").arg(avError(rc)));
        merge_.start(oc_, videoStream_, audioStream_);
        videoThread_ = std::thread([this] { encodeVideo(); });
        audioThread_ = std::thread([this] { encodeAudio(); });
        return true;
    }

    bool frame(const QImage &picture, const QRect &changed) override {
        if (failed())
            return false;
        if (!changed.isEmpty() || !converted_) {
            // The frames queued for the encoder keep their own copy of the
            // picture when they still share this one.
            if (av_frame_make_writable(picture_) < 0)
                return error(QStringLiteral("out of memory"));
            // Only the part that changed, on whole 2 x 2 blocks of the
            // half-size colour planes.
            QRect area = converted_ ? changed : picture.rect();
            area.setCoords(area.left() & ~1, area.top() & ~1, area.right() | 1, area.bottom() | 1);
            area &= picture.rect();
            convertArea(picture, area);
            converted_ = true;
        }
        // A frame that repeats the last one shares its picture.
        AVFrame *next = av_frame_clone(picture_);
        if (!next)
            return error(QStringLiteral("out of memory"));
        next->pts = frames_++;
        pictures_.push(next);
        return true;
    }

    bool audio(const int16_t *samples, int frames) override {
        if (failed())
            return false;
        if (frames > 0)
            soundChunks_.push(std::vector<int16_t>(samples, samples + static_cast<size_t>(frames) * 2));
        return true;
    }

    bool finish() override {
        stopThreads();
        if (failed())
            return false;
        int rc = av_write_trailer(oc_);
        if (rc < 0)
            return error(QStringLiteral("the file's end: %1").arg(avError(rc)));
        if ((rc = avio_closep(&oc_->pb)) < 0)
            return error(avError(rc));
        if (std::rename(QFile::encodeName(tempPath_).constData(),
                        QFile::encodeName(finalPath_).constData()) != 0)
            return error(QStringLiteral("cannot rename %1 to %2").arg(tempPath_, finalPath_));
        finished_ = true;
        giveUsualPermissions(finalPath_, false);
        return true;
    }

  private:
    // The video thread: each queued frame to the encoder, then its delayed
    // packets.
    void encodeVideo() {
        bool ok = true;
        for (AVFrame *f = nullptr; pictures_.pop(f);) {
            ok = ok && !abandoned_ && send(video_, videoStream_, f, videoPacket_, 0);
            av_frame_free(&f);
        }
        if (ok && !abandoned_)
            ok = send(video_, videoStream_, nullptr, videoPacket_, 0);
        if (!merge_.end(0))
            workerFailed(merge_.error());
    }

    // The sound thread: resampled to the codec's format and rate, in the
    // codec's frames; at the end what the resampler holds back, a last
    // short frame, and the encoder's delayed packets.
    void encodeAudio() {
        bool ok = true;
        for (std::vector<int16_t> chunk; soundChunks_.pop(chunk);) {
            if (!ok || abandoned_)
                continue;
            const int frames = static_cast<int>(chunk.size() / 2);
            const int room = swr_get_out_samples(resample_, frames);
            if (room > 0)
                ok = convert(reinterpret_cast<const uint8_t *>(chunk.data()), frames, room) && drainFifo(false);
        }
        if (ok && !abandoned_) {
            const int rest = swr_get_out_samples(resample_, 0);
            ok = (rest <= 0 || convert(nullptr, 0, rest)) && drainFifo(true) &&
                 send(audio_, audioStream_, nullptr, audioPacket_, 1);
        }
        if (!merge_.end(1))
            workerFailed(merge_.error());
    }

    void stopThreads() {
        pictures_.close();
        soundChunks_.close();
        if (videoThread_.joinable())
            videoThread_.join();
        if (audioThread_.joinable())
            audioThread_.join();
    }

    void convertArea(const QImage &picture, const QRect &area) {
        if (area.size() != areaSize_) {
            sws_freeContext(areaScale_);
            areaScale_ =
                sws_getContext(area.width(), area.height(), AV_PIX_FMT_BGRA, area.width(), area.height(),
                               AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
            areaSize_ = area.size();
        }
        const int x = area.left(), y = area.top();
        const uint8_t *src[1] = {picture.constBits() + static_cast<qsizetype>(y) * picture.bytesPerLine() +
                                 x * 4};
        const int stride[1] = {static_cast<int>(picture.bytesPerLine())};
        uint8_t *dst[3] = {picture_->data[0] + y * picture_->linesize[0] + x,
                           picture_->data[1] + (y / 2) * picture_->linesize[1] + x / 2,
                           picture_->data[2] + (y / 2) * picture_->linesize[2] + x / 2};
        sws_scale(areaScale_, src, stride, 0, area.height(), dst, picture_->linesize);
    }

    bool failed(QString *why, const QString &text) {
        *why = text;
        return false;
    }
    bool error(const QString &text) {
        error_ = text;
        return false;
    }
    // The first failure of either thread; the caller's next frame() or
    // audio() returns it.
    bool workerFailed(const QString &text) {
        std::lock_guard lock(failureMutex_);
        if (failure_.isEmpty())
            failure_ = text;
        return false;
    }
    bool failed() {
        std::lock_guard lock(failureMutex_);
        if (failure_.isEmpty())
            return false;
        error_ = failure_;
        return true;
    }

    bool convert(const uint8_t *in, int frames, int room) {
        std::vector<uint8_t *> planes(2, nullptr);
        int linesize = 0;
        if (av_samples_alloc(planes.data(), &linesize, 2, room, audio_->sample_fmt, 0) < 0)
            return workerFailed(QStringLiteral("out of memory"));
        const uint8_t *src[1] = {in};
        const int got = swr_convert(resample_, planes.data(), room, in ? src : nullptr, frames);
        const bool ok = got < 0 || got == 0 ||
                        av_audio_fifo_write(fifo_, reinterpret_cast<void **>(planes.data()), got) == got;
        av_freep(&planes[0]);
        if (got < 0 || !ok)
            return workerFailed(QStringLiteral("the sound cannot be resampled"));
        return true;
    }

    bool drainFifo(bool last) {
        while (av_audio_fifo_size(fifo_) >= frameSize_ || (last && av_audio_fifo_size(fifo_) > 0)) {
            const int n = std::min(frameSize_, av_audio_fifo_size(fifo_));
            av_frame_unref(sound_);
            const bool small = audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
            sound_->nb_samples = small ? n : frameSize_;
            sound_->format = audio_->sample_fmt;
            sound_->sample_rate = audio_->sample_rate;
            av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
            if (av_frame_get_buffer(sound_, 0) < 0)
                return workerFailed(QStringLiteral("out of memory"));
            if (n < sound_->nb_samples)
                av_samples_set_silence(sound_->data, 0, sound_->nb_samples, 2, audio_->sample_fmt);
            if (av_audio_fifo_read(fifo_, reinterpret_cast<void **>(sound_->data), n) != n)
                return workerFailed(QStringLiteral("the sound cannot be encoded"));
            sound_->pts = samples_;
            samples_ += sound_->nb_samples;
            if (!send(audio_, audioStream_, sound_, audioPacket_, 1))
                return false;
        }
        return true;
    }

    // One frame (nullptr: the end) to an encoder, its packets to the merge.
    bool send(AVCodecContext *codec, AVStream *stream, const AVFrame *frame, AVPacket *packet, int which) {
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0)
            return workerFailed(QStringLiteral("the encoder refuses a frame: %1").arg(avError(rc)));
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return workerFailed(QStringLiteral("the encoder fails: %1").arg(avError(rc)));
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (!merge_.put(which, packet))
                return workerFailed(merge_.error());
        }
    }

    QString finalPath_;
    QString tempPath_;
    bool finished_ = false;
    AVFormatContext *oc_ = nullptr;
    AVStream *videoStream_ = nullptr;
    AVStream *audioStream_ = nullptr;
    AVCodecContext *video_ = nullptr;
    AVCodecContext *audio_ = nullptr;
    AVFrame *picture_ = nullptr;
    AVFrame *sound_ = nullptr;
    AVPacket *videoPacket_ = nullptr;
    AVPacket *audioPacket_ = nullptr;
    SwsContext *areaScale_ = nullptr;
    QSize areaSize_;
    SwrContext *resample_ = nullptr;
    AVAudioFifo *fifo_ = nullptr;
    int frameSize_ = 1024;
    bool converted_ = false;
    int64_t frames_ = 0;
    int64_t samples_ = 0;

    // Between the caller and the two threads. A few frames wait (a repeated
    // frame shares its picture), and a second or so of sound.
    Handoff<AVFrame *> pictures_{8};
    Handoff<std::vector<int16_t>> soundChunks_{16};
    PacketMerge merge_;
    std::thread videoThread_, audioThread_;
    std::atomic<bool> abandoned_{false};
    std::mutex failureMutex_;
    QString failure_;
};

} // namespace

std::unique_ptr<VideoSink> openEncodedFile(const QString &out, VideoKind kind, int width, int height, int fps,
                                           QString *why) {
    auto sink = std::make_unique<EncodedSink>();
    if (!sink->open(out, kind, width, height, fps, why))
        return nullptr;
    return sink;
}

} // namespace faretool
