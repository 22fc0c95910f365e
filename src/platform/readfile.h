#pragma once
// Whole-file reads of regular files only. A FIFO, socket, device or folder under a file's
// name is refused at once: opening one for reading can wait for ever for a writer.

#include <QByteArray>
#include <QString>
#include <utility>

namespace jy {

// How a read or an open of a file went.
struct TFileStatus {
    enum Status { Ok, Absent, NotRegular, Failed, TooLarge };
    Status status = Ok;
    int err = 0;      // errno of the failing call (Failed)
    QString reason;   // the system's text (NotRegular, Failed, TooLarge)
};

struct TReadResult : TFileStatus {
    QByteArray bytes;
    qint64 size = 0;  // the file's size (TooLarge)
    explicit operator bool() const { return status == Ok; }
};

// An open descriptor of a regular file, for callers that read it piece by piece. The
// descriptor is blocking and close-on-exec; it is closed with the result. On failure fd is -1
// and status, err and reason say why, as for readregular.
struct TOpenResult : TFileStatus {
    int fd = -1;
    qint64 size = 0;   // the file's size when it was opened
    explicit operator bool() const { return fd >= 0; }
    TOpenResult() = default;
    explicit TOpenResult(TFileStatus s) : TFileStatus(std::move(s)) {}
    TOpenResult(const TOpenResult &) = delete;
    TOpenResult &operator=(const TOpenResult &) = delete;
    TOpenResult(TOpenResult &&other) noexcept;
    TOpenResult &operator=(TOpenResult &&other) noexcept;
    ~TOpenResult();
};

// Opens the file (a link is followed to its target) for reading; anything but a regular file
// is refused at once (NotRegular), a name that does not exist is Absent.
TOpenResult openregular(const QString &path);

// No file the programs read whole comes near this size; a bigger one is refused unread, so
// memory stays bounded whatever lies under a settings file's name.
inline constexpr qint64 wholefilelimit = qint64(1) << 20;

// Reads the file (a link is followed to its target) to its end, or its first maxBytes
// bytes when maxBytes is not negative. A name that does not exist is Absent. A whole read
// of a file over limit bytes (limit not negative) is TooLarge, with the size, and reads nothing.
TReadResult readregular(const QString &path, qint64 maxBytes = -1, qint64 limit = wholefilelimit);

// True when the name exists and is not a regular file (a link to one counts as one).
bool existsnotregular(const QString &path);

// The message for a name under which no regular file lies (a FIFO, a socket, a device, a
// folder): "<path> is not a regular file", the path in the system's separators.
QString notregulartext(const QString &path);

// The status of a file refused for its size: TooLarge, with "too large (<size> bytes, more
// than <limit>)" for its reason.
TFileStatus toolargestatus(qint64 size, qint64 limit);

} // namespace jy
