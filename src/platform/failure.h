#pragma once
// A failure as the original platform reports it: a number and a description.
// Operations that the documents describe as "fails with the platform's
// failure" throw this; the handler that catches it builds the message box.

#include <QString>

#include <stdexcept>

namespace k73 {

// Failure numbers used by the program (the classic run-time error numbers).
namespace err {
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int OutOfStack = 28;
constexpr int InternalError = 51;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int DeviceIo = 57;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int InvalidPropertyValue = 380;
constexpr int InvalidPicture = 481;
} // namespace err

class Failure : public std::runtime_error {
  public:
    Failure(int number, const QString &description);
    int number() const { return number_; }
    const QString &description() const { return description_; }

  private:
    int number_;
    QString description_;
};

// The platform's usual description of a failure number.
QString describeFailure(int number);

// Throws Failure(number, describeFailure(number)).
[[noreturn]] void raiseFailure(int number);

} // namespace k73
