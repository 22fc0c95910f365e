#pragma once
// Firmware files: Intel HEX to flat image conversion, the dated image names and
// the test file.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include "ioerror.h"

// Two characters to a byte, as the loader's files are written: each character
// upper-cased, minus 48, minus 7 more above 9; a result outside 0..255 gives 0.
int hex(char hi, char lo);

// Year - 2000 and month in upper-case hex, day as two decimal digits: 14 Dec 2026 -> 1AC14.
QString datehex(const QDate &date = QDate::currentDate());

// Base name of the image made from a HEX file of the given base name (case-sensitive).
QString imageBaseName(const QString &hexBase);
// Folder of the HEX file + image base name + "-" + date tag + ".bin", cut to 255 characters.
QString imageFileName(const QString &hexFile, const QDate &date = QDate::currentDate());
// The name the HEX file is moved to: the image name with ".hex" for its extension.
QString movedHexFileName(const QString &imageFile);

// Blocks of 256 bytes of FF an image starts with, by page size.
int imageBlocks(int pagesize, int pagecount);

// Default name the firmware file dialog proposes for a product row: the row's prefix
// followed by ".hex" (right mouse button) or "*.bin" (any other). Empty for no row.
QString defaultFirmwareName(int row, bool rightButton);

// Applies one record (line without its end-of-line) to the image. Every record is
// checked first: start code, hexadecimal characters, count against length, checksum.
// Returns an empty string when the record is good, else why it is not.
QString writehex(QByteArray &image, QByteArrayView line, int &segbase);

// Converts a HEX file into the image file for the given geometry, then moves the
// HEX file to the dated name. A damaged record stops the conversion before anything
// is written or moved.
bool makebinfile(const QString &hexFile, const QString &imageFile, int pagesize, int pagecount,
                 TIoError *error = nullptr);
// The conversion in memory only: the image bytes, or false with the line and reason.
bool convertHex(const QByteArray &hexText, int pagesize, int pagecount, QByteArray &image,
                int *badLine = nullptr, QString *reason = nullptr);

// The test file: test.bin in the system's temporary folder.
QString testFileName();
// Writes the test file anew (67 blocks of 00..FF); a link planted under its name is
// removed, never followed.
bool stestfile(TIoError *error = nullptr);
