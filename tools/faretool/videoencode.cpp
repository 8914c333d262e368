// The encoded ride videos: H.264 + AAC in .mp4 and .mkv, VP9 + Opus in .webm,
// by FFmpeg's libraries. The board's pictures are converted to YUV 4:2:0 by
// libswscale, the mixer's 44.1 kHz sound to the audio codec's format and rate
// (Opus takes 48 kHz) by libswresample.

#include "videosink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <bit>
#include <cstdio>
#include <cstring>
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

class EncodedSink : public VideoSink {
  public:
    ~EncodedSink() override {
        if (oc_ && oc_->pb)
            avio_closep(&oc_->pb);
        avformat_free_context(oc_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        av_packet_free(&packet_);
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
            video_->thread_count = 8;
        } else {
            av_opt_set(video_->priv_data, "preset", "veryfast", 0);
            // No reordered frames: every container then starts the picture
            // at 0 with the sound.
            video_->max_b_frames = 0;
            // The board is flat colour and changes in small parts: no
            // look-ahead, little motion search (what the calling thread
            // would spend most of its time on).
            av_opt_set(video_->priv_data, "x264-params", "rc-lookahead=0:mbtree=0:scenecut=0:subme=1:me=dia",
                       0);
            av_opt_set(video_->priv_data, "crf", "16", 0);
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
        packet_ = av_packet_alloc();
        if (!fifo_ || !picture_ || !sound_ || !packet_ || av_frame_get_buffer(picture_, 0) < 0)
            return failed(why, QStringLiteral("out of memory"));

        // Black where the board does not reach (a padding row).
        for (int plane = 0; plane < 3; ++plane)
            memset(picture_->data[plane], plane == 0 ? 16 : 128,
                   static_cast<size_t>(picture_->linesize[plane]) * (plane == 0 ? height : (height + 1) / 2));

        if ((rc = avio_open(&oc_->pb, path.constData(), AVIO_FLAG_WRITE)) < 0)
            return failed(why, avError(rc));
        if ((rc = avformat_write_header(oc_, nullptr)) < 0)
            return failed(why, QStringLiteral("the file's header: %1").arg(avError(rc)));
        return true;
    }

    bool frame(const QImage &picture, const QRect &changed) override {
        if (!changed.isEmpty() || !converted_) {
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
        picture_->pts = frames_++;
        return send(video_, videoStream_, picture_);
    }

    bool audio(const int16_t *samples, int frames) override {
        const int room = swr_get_out_samples(resample_, frames);
        if (room <= 0)
            return true;
        if (!convert(reinterpret_cast<const uint8_t *>(samples), frames, room))
            return false;
        return drainFifo(false);
    }

    bool finish() override {
        // What the resampler holds back, a last short frame, then the
        // encoders' delayed packets.
        const int rest = swr_get_out_samples(resample_, 0);
        if (rest > 0 && !convert(nullptr, 0, rest))
            return false;
        if (!drainFifo(true) || !send(video_, videoStream_, nullptr) || !send(audio_, audioStream_, nullptr))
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

    bool convert(const uint8_t *in, int frames, int room) {
        std::vector<uint8_t *> planes(2, nullptr);
        int linesize = 0;
        if (av_samples_alloc(planes.data(), &linesize, 2, room, audio_->sample_fmt, 0) < 0)
            return error(QStringLiteral("out of memory"));
        const uint8_t *src[1] = {in};
        const int got = swr_convert(resample_, planes.data(), room, in ? src : nullptr, frames);
        const bool ok = got < 0 || got == 0 ||
                        av_audio_fifo_write(fifo_, reinterpret_cast<void **>(planes.data()), got) == got;
        av_freep(&planes[0]);
        if (got < 0 || !ok)
            return error(QStringLiteral("the sound cannot be resampled"));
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
                return error(QStringLiteral("out of memory"));
            if (n < sound_->nb_samples)
                av_samples_set_silence(sound_->data, 0, sound_->nb_samples, 2, audio_->sample_fmt);
            if (av_audio_fifo_read(fifo_, reinterpret_cast<void **>(sound_->data), n) != n)
                return error(QStringLiteral("the sound cannot be encoded"));
            sound_->pts = samples_;
            samples_ += sound_->nb_samples;
            if (!send(audio_, audioStream_, sound_))
                return false;
        }
        return true;
    }

    bool send(AVCodecContext *codec, AVStream *stream, const AVFrame *frame) {
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0)
            return error(QStringLiteral("the encoder refuses a frame: %1").arg(avError(rc)));
        for (;;) {
            rc = avcodec_receive_packet(codec, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return error(QStringLiteral("the encoder fails: %1").arg(avError(rc)));
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            rc = av_interleaved_write_frame(oc_, packet_);
            if (rc < 0)
                return error(avError(rc));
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
    AVPacket *packet_ = nullptr;
    SwsContext *areaScale_ = nullptr;
    QSize areaSize_;
    SwrContext *resample_ = nullptr;
    AVAudioFifo *fifo_ = nullptr;
    int frameSize_ = 1024;
    bool converted_ = false;
    int64_t frames_ = 0;
    int64_t samples_ = 0;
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
