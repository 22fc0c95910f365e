// A test process as a kill finds it with locks of its own about: each argument pair names how
// a lock file is left and where, and each is registered as the process's own lock, as its
// opening of a device would have it. "empty": made and not written, as Qt is caught between
// making its lock and writing it; "self": naming this process in Qt's form; "own": made by
// the caller, registered only; "plant": a file planted for the keeper to remove in any case,
// registered last so that once it is gone the keeper has judged the rest. Then it says
// "ready" and waits to be killed.

#include "lockfolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool make(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = bytes.isEmpty() || ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString path = QFile::decodeName(argv[i + 1]);
        bool ok = true;
        if (std::strcmp(argv[i], "empty") == 0) {
            ok = make(path, {});
            ownlockfile(path);
        } else if (std::strcmp(argv[i], "self") == 0) {
            ok = make(path, QByteArray::number(qint64(::getpid())) + "\nlockkeeper_probe\nlocalhost\n");
            ownlockfile(path);
        } else if (std::strcmp(argv[i], "own") == 0) {
            ownlockfile(path);
        } else if (std::strcmp(argv[i], "plant") == 0) {
            ok = make(path, {});
            planted(path);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "cannot make %s %s\n", argv[i], argv[i + 1]);
            return 1;
        }
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}
