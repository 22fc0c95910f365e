#pragma once
// Rules the HEX conversion and the page transfers share: which page geometries can be
// sent and sized as an image, and which file names can be stored.

#include <QString>

#include "ioerror.h"
#include "products.h"

// A geometry the transfers can send: whole load commands of 8 bytes to a page, and
// pages that stay within the 16-bit address.
inline bool transferable(int pagesize, int pagecount)
{
    return pagesize >= 8 && pagesize <= maxpagesize && pagesize % 8 == 0 && pagecount >= 1
           && pagecount <= 65536 / pagesize;
}

// Blocks of 256 bytes of FF an image starts with, by page size.
int imageBlocks(int pagesize, int pagecount);

// Empty when an image of this geometry can be sized and transferred, else why not.
QString geometryProblem(int pagesize, int pagecount);

// Paths live in records and short strings of 255 bytes of the local file-name
// encoding; a longer name is refused, never cut, since a cut name is another file.
inline constexpr int maxPathBytes = 255;
bool pathFits(const QString &path);
// The refusal of a name that does not fit.
TIoError longNameError(const QString &path);
