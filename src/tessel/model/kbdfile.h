#pragma once
// Key-definition files: the keyboard image of one keyboard type written raw, no header.
// Byte 0 tells the loader the type.

#include <QString>
#include <span>

#include "tesselstate.h"

// What a load found. Nothing at all happens for a file that does not exist.
struct TKbdFileLoad {
    bool exists = false;
    bool ok = false;
    int kbdtype = 0;   // byte 0; a value above 2 reads as 0
    bool notregular = false;   // the name is there, but no regular file: nothing was read
    QString error;     // the file error when !ok
};

// jy::notregulartext(path) when that is so, else empty (a regular file, a link to one, or
// nothing under the name).
QString kbdfileproblem(const QString &path);

// Reads the file over the image of its type: the first min(size, 484 / 364) bytes, the
// rest of the image keeps what it held; the image's type field is then set whole.
// Type 2 has no image: nothing is read. An empty file reports "Read beyond end of file"
// and loads nothing; a name that is not a regular file reports jy::notregulartext().
TKbdFileLoad loadkbdfile(const QString &path, TMachineKbd &machine, TMonitorKbd &monitor);

// Writes the whole image of the keyboard type; the old file stays until the new one is
// complete. Type 2 has no image: nothing is written and the error says so; nor over a
// name that is not a regular file.
bool savekbdfile(const QString &path, int kbdtype, const TMachineKbd &machine, const TMonitorKbd &monitor,
                 QString *error);

inline const QString notypeerror = QStringLiteral("No keyboard type selected");

// Copies 22 key codes (their low bytes) into the image of the current keyboard type and
// sets its type field; any other type changes nothing.
void updkbddta(TesselState &st, std::span<const int, 22> codes);
