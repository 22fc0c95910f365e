#pragma once
// Folder helpers of the downloader tests: snapshots of a tree, long paths, full disks and
// folders nobody may write to.

#include "testfiles.h"
#include "unwritable.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>

#include <sys/mount.h>
#include <unistd.h>

// Every file under root with its bytes (links by their target), to show that nothing
// anywhere was written, moved or replaced.
inline QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        const QString rel = QDir(root).relativeFilePath(fi.filePath());
        if (fi.isSymLink())
            files[rel] = "-> " + QFile::encodeName(fi.symLinkTarget());
        else if (fi.isDir())
            files[rel] = "<dir>";
        else
            files[rel] = readFile(fi.filePath());
    }
    return files;
}

// Creates root + folders so that the folder's path is exactly n characters long. One
// name may hold 255 bytes only, so long paths are built of several.
inline QString folderOfLength(const QString &root, int n)
{
    QString folder = root;
    while (n - folder.size() > 101)
        folder += QLatin1Char('/') + QString(99, QLatin1Char('d'));
    if (n - folder.size() >= 2)
        folder += QLatin1Char('/') + QString(n - folder.size() - 1, QLatin1Char('e'));
    EXPECT_EQ(folder.size(), n);
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
}

using TUnwritableFolder = TUnwritable;

// A file system of a few KiB mounted on an empty folder, to fill a disk. `ok` is
// false where mounting is not allowed.
class TSmallDisk {
public:
    TSmallDisk(const QString &folder, int kib) : path(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0777";
        ok = ::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~TSmallDisk()
    {
        if (ok)
            ::umount2(path.constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;
    bool ok = false;

private:
    QByteArray path;
};
