#pragma once
// File errors are shown as "I/O error %d", numbered as DOS error codes are,
// with the system's own reason as detail text.

#include <QFileDevice>
#include <QString>

struct TIoError {
    QString text;     // "I/O error %d"
    QString detail;   // file name and the system's reason
};

// Numbered as DOS error codes are: 2 not found, 5 access denied, 100 read past the end,
// 101 write failed, 103 file not open.
enum : int { ioNotFound = 2, ioAccessDenied = 5, ioReadPastEnd = 100, ioWriteFailed = 101, ioNotOpen = 103 };

TIoError ioError(int code, const QString &fileName, const QString &reason);
// Code chosen from Qt's error class of a failed file operation and, when known, the
// errno of the failing call (0: unknown).
TIoError ioError(QFileDevice::FileError error, const QString &fileName, const QString &reason, int err = 0);
// Call right after the failing operation: errno still holds its cause.
TIoError ioError(const QFileDevice &file, const QString &fileName);
