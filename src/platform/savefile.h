#pragma once
// Whole-file saves: the bytes go to a temporary that replaces the file only once all of
// them are written, so a failed or cut-short save leaves the previous file as it was.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace jy {

struct TSaveResult {
    bool ok = true;
    int err = 0;                                        // errno of the failing call, 0 if unknown
    QFileDevice::FileError error = QFileDevice::NoError; // Qt's error class of the failing call
    QString reason;                                     // the system's text
    explicit operator bool() const { return ok; }
};

TSaveResult savewhole(const QString &path, const char *data, qint64 size);
inline TSaveResult savewhole(const QString &path, const QByteArray &bytes)
{
    return savewhole(path, bytes.constData(), bytes.size());
}

} // namespace jy
