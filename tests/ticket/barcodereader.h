#pragma once
// Reads the barcodes in a picture back with zbar, a barcode reader that knows
// nothing of how the ticket drew them.

#include <QImage>
#include <QList>
#include <QString>

#include <zbar.h>

namespace k73::test {

struct Decoded {
    QString type;
    QString data;
};

// Every barcode found in the picture, in the order zbar reports them.
inline QList<Decoded> decodeBarcodes(const QImage &picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray raw;
    for (int y = 0; y < grey.height(); ++y)
        raw.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar::zbar_image_scanner_t *scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_CODABAR, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t *image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, static_cast<unsigned>(grey.width()),
                              static_cast<unsigned>(grey.height()));
    zbar::zbar_image_set_data(image, raw.constData(), static_cast<unsigned long>(raw.size()), nullptr);
    zbar::zbar_scan_image(scanner, image);
    QList<Decoded> out;
    for (const zbar::zbar_symbol_t *s = zbar::zbar_image_first_symbol(image); s;
         s = zbar::zbar_symbol_next(s))
        out.append({QString::fromLatin1(zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(s))),
                    QString::fromUtf8(zbar::zbar_symbol_get_data(s))});
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return out;
}

} // namespace k73::test
