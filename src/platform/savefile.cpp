#include "savefile.h"

#include <QSaveFile>
#include <cerrno>

namespace jy {

TSaveResult savewhole(const QString &path, const char *data, qint64 size)
{
    QSaveFile f(path);
    auto failed = [&f](int err) {
        TSaveResult r;
        r.ok = false;
        r.err = err;
        r.error = f.error();
        r.reason = f.errorString();
        return r;
    };
    errno = 0;
    // Unbuffered: a buffered short write is only flushed inside commit(), which then
    // renames the cut file over the old one as if all had gone well.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(errno);
    errno = 0;
    if (f.write(data, size) != size) {
        const int err = errno;
        TSaveResult r = failed(err);
        f.cancelWriting();
        return r;
    }
    errno = 0;
    if (!f.commit())
        return failed(errno);
    return {};
}

} // namespace jy
