#pragma once
// Firmware files: Intel HEX to flat image conversion, the dated image names and
// the test file.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include "imagerules.h"
#include "ioerror.h"

// Two characters to a byte, as the loader's files are written: each character
// upper-cased, minus 48, minus 7 more above 9; a result outside 0..255 gives 0.
int hex(char hi, char lo);

// Year - 2000 and month in upper-case hex, day as two decimal digits: 14 Dec 2026 -> 1AC14.
QString datehex(const QDate &date = QDate::currentDate());

// Base name of the image made from a HEX file of the given base name (case-sensitive).
QString imageBaseName(const QString &hexBase);
// Folder of the HEX file + image base name + "-" + date tag + ".bin".
QString imageFileName(const QString &hexFile, const QDate &date = QDate::currentDate());
// The n-th name of the series an image name starts (n from 2): "-n" before ".bin".
QString numberedImageFileName(const QString &imageFile, int n);
// The name the HEX file is moved to: the image name with ".hex" for its extension.
QString movedHexFileName(const QString &imageFile);

// Default name the firmware file dialog proposes for a product row: the row's prefix
// followed by ".hex" (right mouse button) or "*.bin" (any other). Empty for no row.
QString defaultFirmwareName(int row, bool rightButton);

// Applies one record (line without its end-of-line) to the image. Every record is
// checked first: start code, hexadecimal characters, count against length, checksum;
// then data that would lie outside the image and upper address bits the image
// cannot hold. Returns an empty string when the record is good, else why it is not.
QString writehex(QByteArray &image, QByteArrayView line, int &segbase);

// Converts a HEX file into an image for the given geometry, then moves the HEX file
// beside it under the image's name with ".hex". No file is replaced: when imageFile
// or its ".hex" name is taken, the next free name of its series is used, and
// madeImage tells which. The HEX file is read a line at a time. A name under which no
// regular file lies, a geometry that cannot be transferred or has no image size, a
// damaged record, a file without its end record or a name too long stop the
// conversion before anything is written or moved.
bool makebinfile(const QString &hexFile, const QString &imageFile, int pagesize, int pagecount,
                 TIoError *error = nullptr, QString *madeImage = nullptr);
// The conversion in memory only: the image bytes, or false with the line and reason.
// The text must end with an end-of-file record.
bool convertHex(const QByteArray &hexText, int pagesize, int pagecount, QByteArray &image,
                int *badLine = nullptr, QString *reason = nullptr);

// The test file: test.bin in the system's temporary folder.
QString testFileName();
// Writes the test file anew (67 blocks of 00..FF); a link planted under its name is
// removed, never followed.
bool stestfile(TIoError *error = nullptr);
