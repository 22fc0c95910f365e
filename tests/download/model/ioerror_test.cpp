#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <QTemporaryDir>

#include "ioerror.h"
#include "testfiles.h"

namespace {

// The number follows the cause (the errno of the failing call), whatever Qt's class
// of the failure: a full disk gives ResourceError on a write, an existing file that
// cannot be written gives WriteError at QSaveFile's open.
TEST(IoErrorTest, NumberedByTheCause)
{
    QTemporaryDir dir;
    const QString there = dir.filePath("there.bin"), missing = dir.filePath("missing.bin");
    writeFile(there, "x");
    const struct {
        const char *what;
        QFileDevice::FileError error;
        int err;
        const QString &file;
        int code;
    } cases[] = {
        {"write on a full disk", QFileDevice::ResourceError, ENOSPC, there, 101},
        {"write on a full disk, as a write error", QFileDevice::WriteError, ENOSPC, there, 101},
        {"quota exceeded", QFileDevice::WriteError, EDQUOT, there, 101},
        {"new file on a full disk", QFileDevice::OpenError, ENOSPC, missing, 101},
        {"write failed, cause unknown", QFileDevice::WriteError, 0, there, 101},
        {"resize failed", QFileDevice::ResizeError, EIO, there, 101},
        {"existing file not writable", QFileDevice::WriteError, EACCES, there, 5},
        {"existing file immutable", QFileDevice::WriteError, EPERM, there, 5},
        {"read-only file system", QFileDevice::WriteError, EROFS, there, 5},
        {"rename refused", QFileDevice::RenameError, EACCES, there, 5},
        {"open refused", QFileDevice::OpenError, EACCES, there, 5},
        {"open, cause unknown", QFileDevice::OpenError, 0, there, 5},
        {"not found", QFileDevice::OpenError, ENOENT, missing, 2},
        {"not found, cause unknown", QFileDevice::OpenError, 0, missing, 2},
        {"read failed", QFileDevice::ReadError, EIO, there, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ioError(c.error, c.file, "why", c.err).text.toStdString(), "I/O error " + std::to_string(c.code));
    }
}

} // namespace
