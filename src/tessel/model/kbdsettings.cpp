#include "kbdsettings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "byteorder.h"
#include "readfile.h"
#include "savefile.h"

QString ioerrortext(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("File not found");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("File access denied");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Disk full");
    default:
        return QStringLiteral("I/O error %1").arg(err);
    }
}

QString toolongerror(const QString &name)
{
    return QStringLiteral("Name too long to be kept (more than %1 bytes): %2")
        .arg(TKbdSettings::pathCapacity)
        .arg(QDir::toNativeSeparators(name));
}

// Qt keeps the cause of a failed call in errno for the plain cases; when it is
// gone, the coarse error class still gives the right text.
QString fileerrortext(QFileDevice::FileError error, int err)
{
    if (err != 0)
        return ioerrortext(err);
    switch (error) {
    case QFileDevice::PermissionsError:
        return ioerrortext(EACCES);
    case QFileDevice::ResourceError:
        return ioerrortext(ENOSPC);
    case QFileDevice::OpenError:
        return ioerrortext(ENOENT);
    default:
        return ioerrortext(EIO);
    }
}

TKbdSettings::TKbdSettings(const QString &progdir)
{
    setProgdir(progdir);
    setdefaults();
}

void TKbdSettings::setProgdir(const QString &dir)
{
    if (!dir.isEmpty())
        m_progdir = dir;
    else if (QCoreApplication::instance())
        m_progdir = QCoreApplication::applicationDirPath();
    else
        m_progdir = QStringLiteral(".");
    if (!m_progdir.endsWith(QLatin1Char('/')))
        m_progdir += QLatin1Char('/');
}

int TKbdSettings::kbdtype() const
{
    return int(byteorder::getle32(bytes.data() + kbdtypeOffset));
}

void TKbdSettings::setKbdtype(int type)
{
    byteorder::setle32(bytes.data() + kbdtypeOffset, std::uint32_t(type));
}

int TKbdSettings::comnumber() const
{
    return int(byteorder::getle32(bytes.data() + comnumberOffset));
}

void TKbdSettings::setComnumber(int port)
{
    byteorder::setle32(bytes.data() + comnumberOffset, std::uint32_t(port));
}

bool TKbdSettings::showclip() const
{
    return bytes[showclipOffset] != 0;
}

void TKbdSettings::setShowclip(bool on)
{
    bytes[showclipOffset] = on ? 1 : 0;
}

QString TKbdSettings::lastdir() const
{
    return readpath(lastdirOffset);
}

bool TKbdSettings::setLastdir(const QString &dir)
{
    return writepath(lastdirOffset, dir);
}

QString TKbdSettings::curfile() const
{
    return readpath(curfileOffset);
}

bool TKbdSettings::setCurfile(const QString &file)
{
    return writepath(curfileOffset, file);
}

bool TKbdSettings::fitspath(const QString &text)
{
    return QFile::encodeName(text).size() <= qsizetype(pathCapacity);
}

// Paths are kept in the file-name encoding of the system so that they open again.
QString TKbdSettings::readpath(std::size_t offset) const
{
    const std::size_t len = bytes[offset];
    return QFile::decodeName(QByteArray(reinterpret_cast<const char *>(bytes.data() + offset + 1), qsizetype(len)));
}

bool TKbdSettings::writepath(std::size_t offset, const QString &text)
{
    if (!fitspath(text))
        return false;
    const QByteArray raw = QFile::encodeName(text);
    std::fill_n(bytes.begin() + std::ptrdiff_t(offset), pathCapacity + 1, std::uint8_t(0));
    bytes[offset] = std::uint8_t(raw.size());
    std::memcpy(bytes.data() + offset + 1, raw.constData(), std::size_t(raw.size()));
    return true;
}

void TKbdSettings::setdefaults()
{
    bytes.fill(0);
    setLastdir(m_progdir);   // a folder too long to hold leaves it empty
    setComnumber(1);
}

void TKbdSettings::fail(const QString &text, QString *error) const
{
    if (error)
        *error = text;
    if (OnIoError)
        OnIoError(text);
}

void TKbdSettings::title(const QString &t) const
{
    if (OnTitle)
        OnTitle(t);
}

bool TKbdSettings::readconfig(QString *error)
{
    // Only a regular file is read: a FIFO or a device would hold the start-up in open().
    const jy::TReadResult in = jy::readregular(configpath(), qint64(size));
    m_notregular = in.status == jy::TReadResult::NotRegular;
    if (in.status == jy::TReadResult::Absent)
        return true;
    if (m_notregular) {
        fail(jy::notregulartext(configpath()), error);
        return false;
    }
    if (!in) {
        fail(ioerrortext(in.err), error);
        return false;
    }
    // What was read replaces the start of the record; the rest keeps its values.
    std::copy_n(reinterpret_cast<const std::uint8_t *>(in.bytes.constData()), std::size_t(in.bytes.size()),
                bytes.begin());
    if (in.bytes.size() < qsizetype(size)) {
        fail(QStringLiteral("Read beyond end of file"), error);
        return false;
    }
    return true;
}

bool TKbdSettings::saveconfig(QString *error)
{
    title(QStringLiteral("Splash1i"));
    title(QStringLiteral("Splash1j +path_root"));
    title(QStringLiteral("Splash1k"));
    const QByteArray record(reinterpret_cast<const char *>(bytes.data()), qsizetype(size));
    // A FIFO, device or folder under the name is left alone rather than replaced; said once,
    // not again at every save of the run.
    const jy::TReadResult current = jy::readregular(configpath(), qint64(size) + 1);
    if (current.status == jy::TReadResult::NotRegular) {
        const QString text = jy::notregulartext(configpath());
        if (m_notregular) {
            if (error)
                *error = text;
        } else {
            fail(text, error);
        }
        m_notregular = true;
        caption();   // the record is not kept, but the caption follows curfile all the same
        return false;
    }
    m_notregular = false;
    // A file that already holds the record byte for byte is left as it is: the start-up
    // rewrites it twice, and each rewrite waits for the disk. Otherwise written to a
    // temporary file and renamed over the old one, so a failed save keeps the previous
    // settings instead of deleting them first.
    const bool same = current && current.bytes == record;
    const jy::TSaveResult r = same ? jy::TSaveResult{} : jy::savewhole(configpath(), record);
    if (!r) {
        fail(fileerrortext(r.error, r.err), error);
        return false;
    }
    caption();
    return true;
}

void TKbdSettings::caption() const
{
    if (OnCaption) {
        const QString cur = curfile();
        OnCaption(cur.isEmpty() ? QString() : QFileInfo(cur).fileName());
    }
}
