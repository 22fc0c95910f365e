#pragma once
// File errors are shown as "I/O error %d", numbered as DOS error codes are,
// with the system's own reason as detail text.

#include <QFileDevice>
#include <QString>

#include "readfile.h"

struct TIoError {
    QString text;     // "I/O error %d"
    QString detail;   // file name and the system's reason
};

// Numbered as DOS error codes are: 2 not found, 5 access denied, 100 read past the end,
// 101 write failed, 103 file not open.
enum : int { ioNotFound = 2, ioAccessDenied = 5, ioReadPastEnd = 100, ioWriteFailed = 101, ioNotOpen = 103 };

TIoError ioError(int code, const QString &fileName, const QString &reason);
// Code chosen by the cause, the errno of the failing call, whichever call failed:
// denied access is 5 and a write that failed (a full disk) 101. Qt's error class of
// the failure decides only where the errno is not known (0) or says nothing.
TIoError ioError(QFileDevice::FileError error, const QString &fileName, const QString &reason, int err = 0);
// Call right after the failing operation: errno still holds its cause.
TIoError ioError(const QFileDevice &file, const QString &fileName);
// The refusal of a name under which no regular file lies (a FIFO, a device, a folder),
// naming it whole.
TIoError notRegularError(const QString &path);
// A file the regular-file reader did not open; one that is there but is not a
// regular file is "<name> is not a regular file".
TIoError ioError(const jy::TOpenResult &opened, const QString &fileName);
