#pragma once
// Where the frames and the sound of a ride video go: a folder of PNG frames
// with audio.wav, or a file encoded with FFmpeg's libraries. Everything is
// written under a temporary name beside the output and moved to the output's
// name only by finish(): a sink destroyed before that leaves nothing behind.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace faretool {

// The sound arrives in the mixer's format: interleaved stereo 16-bit at this
// rate.
constexpr int kRideAudioRate = 44100;

class VideoSink {
  public:
    virtual ~VideoSink() = default;
    // The next frame (the picture of the board, RGB32) and the part of it
    // that differs from the previous frame (empty: none; the first frame
    // differs everywhere).
    virtual bool frame(const QImage &picture, const QRect &changed) = 0;
    // The next samples of the sound.
    virtual bool audio(const int16_t *samples, int frames) = 0;
    // Completes the output and gives it its name.
    virtual bool finish() = 0;
    // Why the last call failed.
    const QString &error() const { return error_; }

  protected:
    QString error_;
};

enum class VideoKind { PngFolder, Mp4, WebM, Matroska };

// The kind an output name asks for: a name ending in "/" a folder of frames,
// else by its ending (.mp4, .webm, .mkv); nothing for any other ending.
std::optional<VideoKind> videoKindOf(const QString &out);

// Whether out can be written (its folder exists and takes files, and out is
// not something that would be lost); why gets the reason.
bool outputWritable(const QString &out, VideoKind kind, QString *why);

// Gives a finished output the permissions of a file (or folder) made
// normally: temporary names are made for the owner alone.
void giveUsualPermissions(const QString &path, bool folder);

std::unique_ptr<VideoSink> openPngFolder(const QString &out, QString *why);
// width and height even; fps 30 or 60.
std::unique_ptr<VideoSink> openEncodedFile(const QString &out, VideoKind kind, int width, int height, int fps,
                                           QString *why);

} // namespace faretool
