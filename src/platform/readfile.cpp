/*
 * Opens and reads files only when they are regular, and reports each outcome as a TFileStatus
 * carrying the errno and a text. openregular opens the file, checks its type and hands back an
 * owning descriptor. readregular builds on it to load the whole file, or its first maxBytes,
 * bounded by a size limit. The move-only TOpenResult closes its descriptor when destroyed or
 * overwritten, so every early return releases what was opened.
 */
#include "readfile.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jy {

namespace {

QString systemtext(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

TFileStatus failed(TFileStatus::Status status, int err)
{
    // NotRegular gets a fixed text; every other status, Absent included, takes the system's text
    // for err.
    return {status, err, status == TFileStatus::NotRegular ? QStringLiteral("not a regular file") : systemtext(err)};
}

} // namespace

bool existsnotregular(const QString &path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file counts as regular; an empty path, or a name
    // stat cannot reach, gives false.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

QString notregulartext(const QString &path)
{
    return QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path));
}

TFileStatus toolargestatus(qint64 size, qint64 limit)
{
    return {TFileStatus::TooLarge, 0, QStringLiteral("too large (%1 bytes, more than %2)").arg(size).arg(limit)};
}

TOpenResult::TOpenResult(TOpenResult &&other) noexcept
    : TFileStatus(std::move(other)), fd(std::exchange(other.fd, -1)), size(other.size)
{
}

TOpenResult &TOpenResult::operator=(TOpenResult &&other) noexcept
{
    if (this != &other) {
        // The descriptor held before is closed first; overwriting it would otherwise leak it.
        if (fd >= 0)
            ::close(fd);
        TFileStatus::operator=(std::move(other));
        fd = std::exchange(other.fd, -1);
        size = other.size;
    }
    return *this;
}

TOpenResult::~TOpenResult()
{
    if (fd >= 0)
        ::close(fd);
}

namespace {

TOpenResult openfailed(TFileStatus::Status status, int err) { return TOpenResult(failed(status, err)); }

TReadResult readfailed(TFileStatus s)
{
    TReadResult r;
    // Only the status part is filled; bytes stay empty and size stays 0.
    static_cast<TFileStatus &>(r) = std::move(s);
    return r;
}

} // namespace

TOpenResult openregular(const QString &path)
{
    if (path.isEmpty())
        return openfailed(TFileStatus::Absent, ENOENT);
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a FIFO without a writer opens at once and is then refused by its type.
    int fd = -1;
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        // ENOTDIR means some component of the path is not a folder, so the name cannot exist
        // either.
        if (err == ENOENT || err == ENOTDIR)
            return openfailed(TFileStatus::Absent, err);
        // A socket does not open at all; say what it is rather than the open's errno.
        if (existsnotregular(path))
            return openfailed(TFileStatus::NotRegular, err);
        return openfailed(TFileStatus::Failed, err);
    }
    TOpenResult r;
    r.fd = fd;
    struct stat st {};
    // Returning a fresh result here destroys r, whose destructor closes fd.
    if (::fstat(fd, &st) != 0)
        return openfailed(TFileStatus::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return openfailed(TFileStatus::NotRegular, 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.size = qint64(st.st_size);
    return r;
}

TReadResult readregular(const QString &path, qint64 maxBytes, qint64 limit)
{
    TOpenResult file = openregular(path);
    if (!file)
        return readfailed(file);
    const int fd = file.fd;
    const auto toolarge = [&](qint64 size) {
        TReadResult f = readfailed(toolargestatus(size, limit));
        f.size = size;
        return f;
    };
    // Only a whole read is held to the limit; an explicit maxBytes sets its own bound. With the
    // default limit of 1048576, a file of 2000000 bytes is refused unread.
    const bool bounded = maxBytes < 0 && limit >= 0;
    if (bounded && file.size > limit)
        return toolarge(file.size);
    // The file may grow while it is read: never hold more than the limit and one byte.
    if (bounded)
        maxBytes = limit + 1;

    TReadResult r;
    const qint64 want = maxBytes >= 0 ? std::min<qint64>(maxBytes, file.size) : file.size;
    r.bytes.reserve(qsizetype(std::min<qint64>(want, 1 << 20)) + 1);   // the size may change while we read
    char buf[65536];
    while (maxBytes < 0 || r.bytes.size() < maxBytes) {
        std::size_t chunk = sizeof buf;
        if (maxBytes >= 0)
            chunk = std::min<std::size_t>(chunk, std::size_t(maxBytes - r.bytes.size()));
        const ssize_t n = ::read(fd, buf, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return readfailed(failed(TFileStatus::Failed, errno));
        }
        if (n == 0)
            break;
        r.bytes.append(buf, qsizetype(n));
    }
    if (bounded && r.bytes.size() > limit) {
        // It grew while it was read: its size now, not the bytes taken.
        struct stat st {};
        // If fstat fails, now is 0 and the count of bytes read is reported instead.
        const qint64 now = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
        return toolarge(std::max(now, qint64(r.bytes.size())));
    }
    return r;
}

} // namespace jy
