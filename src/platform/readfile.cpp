#include "readfile.h"

#include <QFile>
#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jy {

namespace {

QString systemtext(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

TReadResult failed(TReadResult::Status status, int err)
{
    TReadResult r;
    r.status = status;
    r.err = err;
    r.reason = status == TReadResult::NotRegular ? QStringLiteral("not a regular file") : systemtext(err);
    return r;
}

} // namespace

bool existsnotregular(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool holdsnolock(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || qint64(st.st_size) > wholefilelimit;
}

TOpenResult::TOpenResult(TOpenResult &&other) noexcept
    : status(other.status), fd(std::exchange(other.fd, -1)), err(other.err), reason(std::move(other.reason)),
      size(other.size)
{
}

TOpenResult &TOpenResult::operator=(TOpenResult &&other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        status = other.status;
        fd = std::exchange(other.fd, -1);
        err = other.err;
        reason = std::move(other.reason);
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

TOpenResult openfailed(TReadResult::Status status, int err)
{
    const TReadResult f = failed(status, err);
    TOpenResult r;
    r.status = f.status;
    r.err = f.err;
    r.reason = f.reason;
    return r;
}

} // namespace

TOpenResult openregular(const QString &path)
{
    if (path.isEmpty())
        return openfailed(TReadResult::Absent, ENOENT);
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a FIFO without a writer opens at once and is then refused by its type.
    int fd = -1;
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return openfailed(TReadResult::Absent, err);
        // A socket does not open at all; say what it is rather than the open's errno.
        if (existsnotregular(path))
            return openfailed(TReadResult::NotRegular, err);
        return openfailed(TReadResult::Failed, err);
    }
    TOpenResult r;
    r.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return openfailed(TReadResult::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return openfailed(TReadResult::NotRegular, 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.size = qint64(st.st_size);
    return r;
}

TReadResult readregular(const QString &path, qint64 maxBytes, qint64 limit)
{
    TOpenResult file = openregular(path);
    if (!file) {
        TReadResult f;
        f.status = file.status;
        f.err = file.err;
        f.reason = file.reason;
        return f;
    }
    const int fd = file.fd;
    const auto toolarge = [&](qint64 size) {
        TReadResult f;
        f.status = TReadResult::TooLarge;
        f.size = size;
        f.reason = QStringLiteral("too large (%1 bytes, more than %2)").arg(size).arg(limit);
        return f;
    };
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
            return failed(TReadResult::Failed, errno);
        }
        if (n == 0)
            break;
        r.bytes.append(buf, qsizetype(n));
    }
    if (bounded && r.bytes.size() > limit) {
        // It grew while it was read: its size now, not the bytes taken.
        struct stat st {};
        const qint64 now = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
        return toolarge(std::max(now, qint64(r.bytes.size())));
    }
    return r;
}

} // namespace jy
