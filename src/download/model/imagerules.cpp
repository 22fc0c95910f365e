#include "imagerules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool pathFits(const QString &path)
{
    return QFile::encodeName(path).size() <= maxPathBytes
           && QFile::encodeName(QFileInfo(path).absoluteFilePath()).size() <= maxPathBytes;
}

TIoError longNameError(const QString &path)
{
    return {QStringLiteral("File name too long"),
            QStringLiteral("%1\nThis name has %2 bytes; names of more than %3 bytes cannot be stored whole. "
                           "Nothing was written or moved. Choose a shorter folder or name.")
                .arg(QDir::toNativeSeparators(path))
                .arg(QFile::encodeName(path).size())
                .arg(maxPathBytes)};
}

QString geometryProblem(int pagesize, int pagecount)
{
    // The image is what the transfers send; a geometry they refuse makes no image
    // (and a damaged settings file may hold any numbers, huge ones too).
    if (!transferable(pagesize, pagecount))
        return QStringLiteral("Page size %1 and page count %2 cannot be transferred.").arg(pagesize).arg(pagecount);
    // Pages the transfers take but no image is sized for would give an empty image.
    if (pagesize != 128 && pagesize != 256 && pagesize != 512)
        return QStringLiteral("Page size %1 has no image size; images are made for pages of 128, 256 or 512 bytes.")
            .arg(pagesize);
    if (imageBlocks(pagesize, pagecount) <= 0)
        return QStringLiteral("Page size %1 and page count %2 give an image of no bytes.").arg(pagesize).arg(pagecount);
    return {};
}

int imageBlocks(int pagesize, int pagecount)
{
    switch (pagesize) {
    case 128: return pagecount / 2;
    case 256: return pagecount;
    case 512: return 2 * pagecount;
    default: return 0;
    }
}
