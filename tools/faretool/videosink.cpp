/*
 * Decides what kind of output a name asks for, checks beforehand that it can go there, and writes
 * the kind that is a folder of frames. PngFolderSink hands pictures to PngWriter, whose threads
 * encode and store them, while sound goes straight into audio.wav on the caller's thread. Its
 * finish() joins the threads, completes the WAV header and only then renames the temporary folder.
 * Because writing lags behind frame(), a failed frame is reported by a later frame() or by
 * finish().
 */
#include "videosink.h"
#include "wav.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace faretool {

std::optional<VideoKind> videoKindOf(const QString &out) {
    // Tested before the ending, so "ride.mp4/" is a folder of frames and not an MP4 file.
    if (out.endsWith(QLatin1Char('/')))
        return VideoKind::PngFolder;
    const QString ending = QFileInfo(out).suffix().toLower();
    if (ending == QLatin1String("mp4"))
        return VideoKind::Mp4;
    if (ending == QLatin1String("webm"))
        return VideoKind::WebM;
    if (ending == QLatin1String("mkv"))
        return VideoKind::Matroska;
    return std::nullopt;
}

namespace {

// The folder the output lies in, and its name there.
QString parentOf(const QString &out) {
    QString path = out;
    // QFileInfo finds an empty name in a path ending in "/", so the slashes go first: "/tmp/ride/"
    // has the parent "/tmp" and the name "ride". The size test leaves "/" itself alone.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).absolutePath();
}
QString nameOf(const QString &out) {
    QString path = out;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).fileName();
}

// A folder of frames an earlier run wrote, which a new run may replace: only
// frame-NNNNNN.png files and audio.wav.
bool isEarlierFrameFolder(const QString &path) {
    // Hidden entries are listed too, so a dot file is enough to refuse the folder. An empty folder
    // passes.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &e : entries) {
        const QString n = e.fileName();
        const bool frame = n.startsWith(QLatin1String("frame-")) && n.endsWith(QLatin1String(".png"));
        if (!e.isFile() || (!frame && n != QLatin1String("audio.wav")))
            return false;
    }
    return true;
}

} // namespace

bool outputWritable(const QString &out, VideoKind kind, QString *why) {
    const QFileInfo parent(parentOf(out));
    if (!parent.isDir()) {
        *why = QStringLiteral("the folder %1 does not exist").arg(parent.filePath());
        return false;
    }
    if (!parent.isWritable()) {
        *why = QStringLiteral("the folder %1 cannot be written").arg(parent.filePath());
        return false;
    }
    const QFileInfo target(QDir(parent.filePath()).filePath(nameOf(out)));
    if (kind == VideoKind::PngFolder) {
        if (target.exists() && !target.isDir()) {
            *why = QStringLiteral("%1 is a file, not a folder").arg(target.filePath());
            return false;
        }
        if (target.isDir() && !isEarlierFrameFolder(target.filePath())) {
            *why = QStringLiteral("the folder %1 holds other files than the frames of a ride video")
                       .arg(target.filePath());
            return false;
        }
    } else if (target.isDir()) {
        *why = QStringLiteral("%1 is a folder").arg(target.filePath());
        return false;
    }
    return true;
}

void giveUsualPermissions(const QString &path, bool folder) {
    // umask() reports the mask only by replacing it, so the mask is zero for a moment for the
    // whole process; PngFolderSink calls this after its writer threads have ended. With a mask of
    // 022 a folder gets 0755 and a file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), (folder ? 0777 : 0666) & ~mask);
}

namespace {

// Frames are encoded and written by a few threads of their own, in order of
// arrival; a frame that repeats the one before it takes that frame's bytes.
class PngWriter {
  public:
    explicit PngWriter(QString folder) : folder_(std::move(folder)) {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~PngWriter() { stop(); }

    // Queues frame `index`; waits while many frames are queued.
    void put(int index, const QImage &picture, bool same) {
        Job job;
        job.index = index;
        // The first frame has no predecessor and is encoded even when same is set. last_ is used
        // without the lock, so put() must be called from one thread.
        if (same && last_.valid()) {
            job.bytes = last_;
        } else {
            // A deep copy, since the caller may draw on its picture again before a thread gets to
            // encode it.
            job.picture = picture.copy();
            job.promise = std::make_shared<std::promise<QByteArray>>();
            last_ = job.promise->get_future().share();
            job.bytes = last_;
        }
        std::unique_lock lock(mutex_);
        // Holds the caller back at 16 waiting jobs, which bounds the memory taken by pictures not
        // yet encoded.
        room_.wait(lock, [this] { return queue_.size() < kQueued; });
        queue_.push_back(std::move(job));
        ready_.notify_one();
    }
    // Waits for every frame; false when one could not be written (error()).
    bool finish() {
        stop();
        return error_.isEmpty();
    }
    // Takes no lock: read it after failed() has returned true or the threads have ended. The text
    // is set once and not changed after that.
    const QString &error() const { return error_; }
    bool failed() {
        std::lock_guard lock(mutex_);
        return !error_.isEmpty();
    }

  private:
    static constexpr size_t kQueued = 16;
    struct Job {
        int index = 0;
        QImage picture; // to encode, or null: the bytes come from an earlier frame
        std::shared_ptr<std::promise<QByteArray>> promise;
        std::shared_future<QByteArray> bytes;
    };

    void stop() {
        {
            // Set under the lock, so a thread that has just tested the condition cannot miss the
            // wake-up and sleep on.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread &t : threads_)
            t.join();
        // Lets stop() run twice: finish() joins the threads and the destructor then finds none.
        threads_.clear();
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // An empty queue here means stopping_ is set; frames still queued at the stop are
                // written first.
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
                room_.notify_one();
            }
            if (job.promise) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                // Lossless at any level; a low one is quick.
                if (!job.picture.save(&buffer, "PNG", 80))
                    png.clear();
                // Set even when encoding failed, with empty bytes, so a thread waiting on this
                // frame for a repeat wakes and fails too instead of waiting on.
                job.promise->set_value(png);
            }
            // The frame it repeats was taken from the queue before it, so
            // its bytes are there or on their way.
            const QByteArray png = job.bytes.get();
            QFile f(QDir(folder_).filePath(
                QStringLiteral("frame-%1.png").arg(job.index, 6, 10, QLatin1Char('0'))));
            QString failure;
            if (png.isEmpty())
                failure = QStringLiteral("frame %1 cannot be encoded").arg(job.index);
            else if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size() || !f.flush())
                failure = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
            if (!failure.isEmpty()) {
                std::lock_guard lock(mutex_);
                // The first failure is kept. The thread goes on with the queue, so put() is not
                // left waiting for room.
                if (error_.isEmpty())
                    error_ = failure;
            }
        }
    }

    QString folder_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    QString error_;
    // The bytes of the last frame put, shared by a run of repeats, so that the run is encoded
    // once.
    std::shared_future<QByteArray> last_;
};

class PngFolderSink : public VideoSink {
  public:
    // The temporary folder lies in the output's own parent, so finish() can rename it without
    // crossing file systems. When a step here fails, ok_ stays false and why has the reason.
    PngFolderSink(const QString &out, QString *why)
        : final_(QDir(parentOf(out)).filePath(nameOf(out))),
          temp_(QDir(parentOf(out)).filePath(QStringLiteral(".%1.partial-XXXXXX").arg(nameOf(out)))) {
        if (!temp_.isValid()) {
            *why = QStringLiteral("cannot make a folder beside %1: %2").arg(final_, temp_.errorString());
            return;
        }
        wav_.setFileName(QDir(temp_.path()).filePath(QStringLiteral("audio.wav")));
        // The data size is not known yet: a header for 0 bytes holds the place and finish() writes
        // over it.
        if (!wav_.open(QIODevice::WriteOnly) || wav_.write(wavHeader(kRideAudioRate, 2, 0)) != 44) {
            *why = QStringLiteral("%1: %2").arg(wav_.fileName(), wav_.errorString());
            return;
        }
        ok_ = true;
    }
    bool ok() const { return ok_; }

    bool frame(const QImage &picture, const QRect &changed) override {
        if (writer_.failed()) {
            error_ = writer_.error();
            return false;
        }
        writer_.put(frames_++, picture, changed.isEmpty());
        return true;
    }

    bool audio(const int16_t *samples, int frames) override {
        const qint64 bytes = static_cast<qint64>(frames) * 4;
        // The mixer's samples are little-endian here, as the file wants them.
        if (wav_.write(reinterpret_cast<const char *>(samples), bytes) != bytes) {
            error_ = QStringLiteral("%1: %2").arg(wav_.fileName(), wav_.errorString());
            return false;
        }
        audioBytes_ += bytes;
        return true;
    }

    bool finish() override {
        if (!writer_.finish()) {
            error_ = writer_.error();
            return false;
        }
        // The RIFF size field is 32 bits wide and holds the data plus 36, so the limit is
        // 4294967259 bytes, about six and three quarter hours of sound.
        if (audioBytes_ > 0xFFFFFFFFLL - 36) {
            error_ = QStringLiteral("the sound is too long for a WAV file");
            return false;
        }
        if (!wav_.seek(0) ||
            wav_.write(wavHeader(kRideAudioRate, 2, static_cast<uint32_t>(audioBytes_))) != 44 ||
            !wav_.flush()) {
            error_ = QStringLiteral("%1: %2").arg(wav_.fileName(), wav_.errorString());
            return false;
        }
        wav_.close();
        // An earlier run's frames are moved aside first, and removed once the
        // new folder has their name.
        QString aside;
        if (QFileInfo(final_).isDir()) {
            aside = temp_.path() + QStringLiteral(".old");
            if (std::rename(QFile::encodeName(final_).constData(), QFile::encodeName(aside).constData()) !=
                0) {
                error_ = QStringLiteral("cannot replace %1").arg(final_);
                return false;
            }
        }
        if (std::rename(QFile::encodeName(temp_.path()).constData(), QFile::encodeName(final_).constData()) !=
            0) {
            // The earlier frames are given their name back, so that a failed replacement leaves
            // the old output in place.
            error_ = QStringLiteral("cannot rename %1 to %2").arg(temp_.path(), final_);
            if (!aside.isEmpty())
                std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(final_).constData());
            return false;
        }
        temp_.setAutoRemove(false);
        giveUsualPermissions(final_, true);
        if (!aside.isEmpty())
            QDir(aside).removeRecursively();
        return true;
    }

  private:
    QString final_;
    QTemporaryDir temp_;
    QFile wav_;
    // Declared after temp_, whose path it needs, and so destroyed before it: the threads have
    // ended when the temporary folder is removed.
    PngWriter writer_{temp_.path()};
    int frames_ = 0;
    qint64 audioBytes_ = 0;
    bool ok_ = false;
};

} // namespace

std::unique_ptr<VideoSink> openPngFolder(const QString &out, QString *why) {
    auto sink = std::make_unique<PngFolderSink>(out, why);
    if (!sink->ok())
        return nullptr;
    return sink;
}

} // namespace faretool
