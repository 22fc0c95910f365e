#include "ioerror.h"

#include <cerrno>

#include <QDir>
#include <QFileInfo>

TIoError ioError(int code, const QString &fileName, const QString &reason)
{
    return {QStringLiteral("I/O error %1").arg(code),
            QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + reason};
}

namespace {
int dosCode(QFileDevice::FileError error, const QString &fileName, int err)
{
    switch (error) {
    case QFileDevice::ReadError:
        return ioReadPastEnd;
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        return ioWriteFailed;
    default:
        break;
    }
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        // A file that is there was found; the errno is then not this call's.
        return QFileInfo::exists(fileName) ? ioAccessDenied : ioNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ioAccessDenied;
    default:
        break;
    }
    // Cause unknown: a file that is there but did not open was refused to us.
    if (error == QFileDevice::OpenError && !QFileInfo::exists(fileName))
        return ioNotFound;
    return ioAccessDenied;
}
} // namespace

TIoError ioError(QFileDevice::FileError error, const QString &fileName, const QString &reason, int err)
{
    return ioError(dosCode(error, fileName, err), fileName, reason);
}

TIoError ioError(const QFileDevice &file, const QString &fileName)
{
    const int err = errno;
    return ioError(file.error(), fileName, file.errorString(), err);
}
