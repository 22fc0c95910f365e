#pragma once
// Whole-file reads of regular files only. A FIFO, socket, device or folder under a file's
// name is refused at once: opening one for reading can wait for ever for a writer.

#include <QByteArray>
#include <QString>

namespace jy {

struct TReadResult {
    enum Status { Ok, Absent, NotRegular, Failed };
    Status status = Ok;
    QByteArray bytes;
    int err = 0;      // errno of the failing call (Failed)
    QString reason;   // the system's text (NotRegular, Failed)
    explicit operator bool() const { return status == Ok; }
};

// Reads the file (a link is followed to its target) to its end, or its first maxBytes
// bytes when maxBytes is not negative. A name that does not exist is Absent.
TReadResult readregular(const QString &path, qint64 maxBytes = -1);

// True when the name exists and is not a regular file (a link to one counts as one).
bool existsnotregular(const QString &path);

} // namespace jy
