/*
 * Turns failure numbers into Japanese descriptions and throws the two together as one exception.
 */
#include "platform/failure.h"

namespace k73 {

// The base class gets the description as UTF-8, so a handler that knows only std::exception can
// read it through what(); the QString is kept alongside for display.
Failure::Failure(int number, const QString &description)
    : std::runtime_error(description.toStdString()), number_(number), description_(description) {}

// A number without a case of its own, such as 5, gets the general text at the end, so the
// description is never empty.
QString describeFailure(int number) {
    switch (number) {
    case err::OutOfMemory: return QStringLiteral("メモリが不足しています。");
    case err::SubscriptOutOfRange: return QStringLiteral("インデックスが有効範囲にありません。");
    case err::OutOfStack: return QStringLiteral("スタック領域が不足しています。");
    case err::InternalError: return QStringLiteral("内部エラーです。");
    case err::BadFileName: return QStringLiteral("ファイル名または番号が不正です。");
    case err::FileNotFound: return QStringLiteral("ファイルが見つかりません。");
    case err::BadFileMode: return QStringLiteral("ファイル モードが不正です。");
    case err::DeviceIo: return QStringLiteral("デバイス I/O エラーです。");
    case err::DiskFull: return QStringLiteral("ディスクの空き容量が不足しています。");
    case err::InputPastEnd: return QStringLiteral("ファイルにこれ以上データがありません。");
    case err::DeviceUnavailable: return QStringLiteral("デバイスが準備されていません。");
    case err::PermissionDenied: return QStringLiteral("書き込みできません。");
    case err::PathFileAccess: return QStringLiteral("パス名が無効です。");
    case err::PathNotFound: return QStringLiteral("パスが見つかりません。");
    case err::InvalidPropertyValue: return QStringLiteral("プロパティの値が不正です。");
    case err::InvalidPicture: return QStringLiteral("ピクチャが不正です。");
    default: return QStringLiteral("アプリケーション定義またはオブジェクト定義のエラーです。");
    }
}

void raiseFailure(int number) {
    // The number is kept as given even when only the general text fits it, so handlers can still
    // tell such failures apart.
    throw Failure(number, describeFailure(number));
}

} // namespace k73
