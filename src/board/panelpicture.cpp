/*
 * Turns a user's picture file into an image or a numbered failure, and turns such a number into
 * the Japanese message text.
 */
#include "board/panelpicture.h"

#include "platform/failure.h"

#include <QFileInfo>
#include <QImageReader>

namespace k73 {

QImage loadPanelPicture(const QString &path) {
    QFileInfo info(path);
    // Tested first because a missing file is also unreadable and would otherwise be reported as an
    // access failure.
    if (!info.exists())
        raiseFailure(err::FileNotFound);
    if (info.isDir() || !info.isReadable())
        raiseFailure(err::PathFileAccess);
    QImageReader reader(path);
    // The content decides the decoder, so a PNG named .bmp still loads.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (!image.isNull())
        return image;
    switch (reader.error()) {
    // The cases have no break because raiseFailure throws.
    case QImageReader::FileNotFoundError: raiseFailure(err::FileNotFound);
    case QImageReader::DeviceError: raiseFailure(err::DeviceIo);
    default: break;
    }
    // A readable file whose content no decoder accepts.
    raiseFailure(err::InvalidPicture);
}

QString backlightFailureText(int number) {
    QString description;
    switch (number) {
    case 53:
    case 75:
    case 76:
        description = QStringLiteral("　画像ファイルが見つからないか、指定している場所が不正です。");
        break;
    case 57:
    case 68: description = QStringLiteral("　デバイスエラーもしくは準備が出来ていません。"); break;
    case 481: description = QStringLiteral("　指定した画像の内容が不正です。この部分では扱えません。"); break;
    case 7:
    case 28:
    case 51:
        description = QStringLiteral(
            "　内部的なエラーです。ミルカタ舎へ報告してください。エラー場所：frmCtl.Option4_Click()");
        break;
    // An unlisted number leaves the description empty, so the message ends after the code.
    default: break;
    }
    return QStringLiteral("エラーです。\r\n\r\nエラーコード：%1").arg(number) + description;
}

} // namespace k73
