/*
 * Keeps the settings as one fixed byte record that is read and written whole, with typed access to
 * its fields. Strings are a length byte plus up to 255 zero-padded bytes in the file-name
 * encoding; integers are four bytes, low byte first. load reads an existing file, or else writes
 * the defaults. saveconfig first copies curdir into the selected row's product folder.
 */
#include "downloadsettings.h"

#include <QFile>

#include "readfile.h"
#include "savefile.h"

namespace {
QString withSeparator(const QString &dir)
{
    // An empty folder stays empty, so fileName() becomes plain "download.ini"; "/opt/app" becomes
    // "/opt/app/".
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}
} // namespace

QByteArray shortStringBytes(const QString &s)
{
    QByteArray b = QFile::encodeName(s);
    if (b.size() <= 255)
        return b;
    // b[n] is the first byte dropped. For a three-byte character at 253..255, n backs up from 255
    // to 253 and 253 bytes are kept.
    int n = 255;
    // Never leave half of a multi-byte character at the end.
    while (n > 0 && (std::uint8_t(b[n]) & 0xC0) == 0x80)
        --n;
    return b.left(n);
}

TDownloadSettings::TDownloadSettings(const QString &exedir)
    : m_exedir(withSeparator(exedir))
{
    setDefaults();
}

void TDownloadSettings::setDefaults(int comport)
{
    // Zeroes every byte that the setters below leave unset, string padding included.
    bytes.fill(0);
    setCurdir(m_exedir);
    setComport(comport);
    putInt(reservedOfs, 1);
    setPagesize(128);
    setPagecount(120);
    setProdindex(-1);
    for (int i = 0; i < proddirCount; ++i)
        setProddir(i, m_exedir);
}

bool TDownloadSettings::load(TIoError *error)
{
    if (QFile::exists(fileName()))
        return readconfig(error);
    // A row of -1 keeps the default product folders.
    return saveconfig(-1, error);
}

bool TDownloadSettings::readconfig(TIoError *error)
{
    auto fail = [&](TIoError e) {
        if (error)
            *error = std::move(e);
        return false;
    };
    // Only a regular file is read: a FIFO under the name would hold the start.
    const jy::TReadResult r = jy::readregular(fileName(), qint64(size));
    if (r.status == jy::TReadResult::NotRegular)
        return fail(notRegularError(fileName()));
    if (!r)
        return fail(ioError(QFileDevice::OpenError, fileName(), r.reason, r.err));
    // A short file fails before the copy, so the defaults stay as they were.
    if (r.bytes.size() < qsizetype(size))
        return fail(ioError(ioReadPastEnd, fileName(), QStringLiteral("the file is shorter than %1 bytes").arg(size)));
    std::copy(r.bytes.begin(), r.bytes.end(), bytes.begin());
    return true;
}

bool TDownloadSettings::saveconfig(int selectedRow, TIoError *error)
{
    // A row outside 0..19 stores no folder.
    if (selectedRow >= 0 && selectedRow < proddirCount)
        setProddir(selectedRow, curdir());
    const jy::TSaveResult r = jy::savewhole(fileName(), reinterpret_cast<const char *>(bytes.data()), qint64(size));
    if (!r) {
        if (error)
            *error = ioError(r.error, fileName(), r.reason, r.err);
        return false;
    }
    return true;
}

QString TDownloadSettings::getString(std::size_t ofs) const
{
    const int len = bytes[ofs];
    return QFile::decodeName(QByteArray(reinterpret_cast<const char *>(bytes.data() + ofs + 1), len));
}

void TDownloadSettings::putString(std::size_t ofs, const QString &s)
{
    const QByteArray b = shortStringBytes(s);
    bytes[ofs] = std::uint8_t(b.size());
    auto field = bytes.begin() + qsizetype(ofs) + 1;
    // Clears the whole body, so no tail of a longer earlier value stays in the file.
    std::fill(field, field + qsizetype(strfield) - 1, std::uint8_t(0));
    std::copy(b.begin(), b.end(), field);
}

std::int32_t TDownloadSettings::getInt(std::size_t ofs) const
{
    // Bytes 80 00 00 00 give 128.
    return std::int32_t(std::uint32_t(bytes[ofs]) | std::uint32_t(bytes[ofs + 1]) << 8
                        | std::uint32_t(bytes[ofs + 2]) << 16 | std::uint32_t(bytes[ofs + 3]) << 24);
}

void TDownloadSettings::putInt(std::size_t ofs, std::int32_t v)
{
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i)
        bytes[ofs + std::size_t(i)] = std::uint8_t(u >> (8 * i));
}
