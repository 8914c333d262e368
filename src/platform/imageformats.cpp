#include "platform/imageformats.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>

namespace k73 {

void preloadImageFormats(std::function<bool()> wanted) {
    QThreadPool::globalInstance()->start([wanted = std::move(wanted)] {
        if (wanted && !wanted())
            return;
        // A picture whose format only its contents tell: the reader asks
        // every plug-in whether it can read it.
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        QImage(1, 1, QImage::Format_RGB32).save(&out, "PNG");
        QBuffer in(&png);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in);
        reader.read();
    });
}

} // namespace k73
