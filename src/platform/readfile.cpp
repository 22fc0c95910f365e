#include "readfile.h"

#include <QFile>
#include <algorithm>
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

TReadResult readregular(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return failed(TReadResult::Absent, ENOENT);
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a FIFO without a writer opens at once and is then refused by its type.
    int fd = -1;
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return failed(TReadResult::Absent, err);
        // A socket does not open at all; say what it is rather than the open's errno.
        if (existsnotregular(path))
            return failed(TReadResult::NotRegular, err);
        return failed(TReadResult::Failed, err);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(TReadResult::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return failed(TReadResult::NotRegular, 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    TReadResult r;
    const qint64 want = maxBytes >= 0 ? std::min<qint64>(maxBytes, qint64(st.st_size)) : qint64(st.st_size);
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
    return r;
}

} // namespace jy
