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
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        // Also where Qt calls it a write error: QSaveFile refuses an existing file
        // that may not be written before it writes anything.
        return ioAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        // A full disk, wherever it is met: a write, the new file, the commit.
        return ioWriteFailed;
    default:
        break;
    }
    switch (error) {
    case QFileDevice::ReadError:
        return ioReadPastEnd;
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        return ioWriteFailed;
    default:
        break;
    }
    if (err == ENOENT || err == ENOTDIR)
        // A file that is there was found; the errno is then not this call's.
        return QFileInfo::exists(fileName) ? ioAccessDenied : ioNotFound;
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

TIoError notRegularError(const QString &path) { return {jy::notregulartext(path), {}}; }

TIoError ioError(const jy::TOpenResult &opened, const QString &fileName)
{
    switch (opened.status) {
    case jy::TReadResult::NotRegular:
        return {jy::notregulartext(QFileInfo(fileName).fileName()),
                QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + opened.reason};
    case jy::TReadResult::Absent:
        return ioError(ioNotFound, fileName, opened.reason);
    default:
        return ioError(QFileDevice::OpenError, fileName, opened.reason, opened.err);
    }
}
