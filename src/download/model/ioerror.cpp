#include "ioerror.h"

#include <QDir>
#include <QFileInfo>

TIoError ioError(int code, const QString &fileName, const QString &reason)
{
    return {QStringLiteral("I/O error %1").arg(code),
            QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + reason};
}

TIoError ioError(QFileDevice::FileError error, const QString &fileName, const QString &reason)
{
    int code = ioAccessDenied;
    switch (error) {
    case QFileDevice::OpenError:
        code = QFileInfo::exists(fileName) ? ioAccessDenied : ioNotFound;
        break;
    case QFileDevice::ReadError:
        code = ioReadPastEnd;
        break;
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        code = ioWriteFailed;
        break;
    case QFileDevice::PermissionsError:
        code = ioAccessDenied;
        break;
    default:
        break;
    }
    return ioError(code, fileName, reason);
}

TIoError ioError(const QFileDevice &file, const QString &fileName)
{
    return ioError(file.error(), fileName, file.errorString());
}
