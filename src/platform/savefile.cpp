#include "savefile.h"

#include <QSaveFile>
#include <cerrno>
#include <csignal>

namespace jy {

namespace {

// A write past the process's file-size limit raises SIGXFSZ, whose default ends the
// program with its unsaved changes. Caught, the write fails with EFBIG like a full disk
// and the save reports it. Caught rather than ignored: every program started from here
// (the mail program, the viewer, and all they start) gets the default back at its exec,
// where an ignored signal would stay ignored and let them cut files short unstopped.
// Set when the program loads, so every writer of either program is covered, and again
// before each save in case something restored the default.
void writepastlimit(int) {}

void catchfilesizesignal()
{
    struct sigaction now {};
    if (::sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
        return;
    struct sigaction caught {};
    caught.sa_handler = writepastlimit;
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    ::sigaction(SIGXFSZ, &caught, nullptr);
}

[[maybe_unused]] const bool filesizesignalcaught = (catchfilesizesignal(), true);

} // namespace

TSaveResult savewhole(const QString &path, const char *data, qint64 size)
{
    catchfilesizesignal();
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
