#include "firmwarefiles.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "downloadsettings.h"
#include "products.h"
#include "savefile.h"

int hex(char hi, char lo)
{
    auto digit = [](char c) {
        int v = QChar::toUpper(char16_t(std::uint8_t(c))) - 48;
        if (v > 9)
            v -= 7;
        return v;
    };
    const int r = digit(hi) * 16 + digit(lo);
    return r < 0 || r > 255 ? 0 : r;
}

QString datehex(const QDate &date)
{
    return QString::number(date.year() - 2000, 16).toUpper() + QString::number(date.month(), 16).toUpper()
           + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString imageBaseName(const QString &hexBase)
{
    static const std::array<std::pair<const char *, const char *>, 4> renames{{
        {"lomeda", "rimba-1"},
        {"dulmo2", "dulmousb"},
        {"holta", "vondrik"},
        {"zendrel", "ulva-5"},
    }};
    for (const auto &[from, to] : renames)
        if (hexBase == QLatin1String(from))
            return QString::fromLatin1(to);
    return hexBase;
}

QString imageFileName(const QString &hexFile, const QDate &date)
{
    const QFileInfo fi(hexFile);
    QString folder = hexFile.left(hexFile.size() - fi.fileName().size());
    QString base = fi.fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    return (folder + imageBaseName(base) + QLatin1Char('-') + datehex(date) + QStringLiteral(".bin")).left(255);
}

QString movedHexFileName(const QString &imageFile)
{
    const qsizetype slash = imageFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = imageFile.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return imageFile.left(dot) + QStringLiteral(".hex");
    return imageFile + QStringLiteral(".hex");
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

QString defaultFirmwareName(int row, bool rightButton)
{
    if (row < 0 || row >= int(products.size()))
        return {};
    return QString::fromLatin1(products[std::size_t(row)].prefix)
           + (rightButton ? QStringLiteral(".hex") : QStringLiteral("*.bin"));
}

namespace {
// -1 for a character that is no hexadecimal digit.
constexpr std::array<signed char, 256> hexDigits = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 10; ++i)
        t[std::size_t('0' + i)] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        t[std::size_t('A' + i)] = static_cast<signed char>(10 + i);
        t[std::size_t('a' + i)] = static_cast<signed char>(10 + i);
    }
    return t;
}();

inline int byteAt(QByteArrayView line, qsizetype pos)   // pos: 0-based index of the first character
{
    return hexDigits[std::uint8_t(line[pos])] * 16 + hexDigits[std::uint8_t(line[pos + 1])];
}
} // namespace

QString writehex(QByteArray &image, QByteArrayView line, int &segbase)
{
    if (line.isEmpty() || line[0] != ':')
        return QStringLiteral("no start code \":\"");
    for (qsizetype i = 1; i < line.size(); ++i)
        if (hexDigits[std::uint8_t(line[i])] < 0)
            return QStringLiteral("character %1 is not hexadecimal").arg(i + 1);
    if (line.size() < 11)
        return QStringLiteral("record too short");
    const int count = byteAt(line, 1);
    if (line.size() != 11 + 2 * qsizetype(count))
        return QStringLiteral("data count %1 does not match the line length").arg(count);
    int sum = 0;
    for (qsizetype i = 1; i < line.size(); i += 2)
        sum += byteAt(line, i);
    if ((sum & 0xFF) != 0)
        return QStringLiteral("checksum error");

    const int type = byteAt(line, 7);
    if (type == 0x00) {
        const qsizetype address = qsizetype(byteAt(line, 3)) * 256 + segbase + byteAt(line, 5);
        const qsizetype limit = image.size() - 1;
        if (address < limit) {
            // A record that starts inside the image but runs past its end lengthens it.
            if (address + count > image.size())
                image.resize(address + count);
            char *out = image.data() + address;
            for (int k = 0; k < count; ++k)
                out[k] = char(byteAt(line, 9 + 2 * k));
        }
    } else if (type == 0x02) {
        if (count < 1)
            return QStringLiteral("segment record without data");
        segbase = byteAt(line, 9) * 4096;
    }
    // End of file (01) does not stop the reading; other types are not used.
    return {};
}

bool convertHex(const QByteArray &hexText, int pagesize, int pagecount, QByteArray &image, int *badLine,
                QString *reason)
{
    image = QByteArray(qsizetype(imageBlocks(pagesize, pagecount)) * 256, char(0xFF));
    int segbase = 0;
    int lineNo = 0;
    qsizetype pos = 0;
    while (pos < hexText.size()) {
        qsizetype end = hexText.indexOf('\n', pos);
        if (end < 0)
            end = hexText.size();
        QByteArrayView line(hexText.constData() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        line = line.trimmed();   // CR of DOS files and stray blanks carry no data
        if (line.isEmpty())
            continue;
        const QString why = writehex(image, line, segbase);
        if (!why.isEmpty()) {
            if (badLine)
                *badLine = lineNo;
            if (reason)
                *reason = why;
            return false;
        }
    }
    return true;
}

bool makebinfile(const QString &hexFile, const QString &imageFile, int pagesize, int pagecount,
                 TIoError *error)
{
    auto fail = [&](TIoError e) {
        if (error)
            *error = std::move(e);
        return false;
    };
    QFile in(hexFile);
    if (!in.open(QIODevice::ReadOnly))
        return fail(ioError(in, hexFile));
    const QByteArray text = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return fail(ioError(in, hexFile));
    in.close();

    QByteArray image;
    int badLine = 0;
    QString reason;
    if (!convertHex(text, pagesize, pagecount, image, &badLine, &reason))
        return fail({QStringLiteral("Bad record in %1 at line %2: %3. No image was written.")
                         .arg(QDir::toNativeSeparators(hexFile))
                         .arg(badLine)
                         .arg(reason),
                     {}});

    if (const jy::TSaveResult r = jy::savewhole(imageFile, image); !r)
        return fail(ioError(r.error, imageFile, r.reason));

    const QString moved = movedHexFileName(imageFile);
    if (QFileInfo(moved).absoluteFilePath() != QFileInfo(hexFile).absoluteFilePath()) {
        QFile old(moved);
        if ((old.exists() || QFileInfo(moved).isSymLink()) && !old.remove())
            return fail(ioError(old, moved));
        QFile src(hexFile);
        if (!src.rename(moved))
            return fail(ioError(src, hexFile));
    }
    return true;
}

QString testFileName()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("test.bin"));
}

bool stestfile(TIoError *error)
{
    const QString name = testFileName();
    const QByteArray path = QFile::encodeName(name);
    auto fail = [&](int code) {
        if (error)
            *error = ioError(code, name, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    // unlink removes a planted link itself; O_EXCL|O_NOFOLLOW refuse anything put
    // back under the name before we create it.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return fail(ioAccessDenied);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(ioAccessDenied);
    QByteArray data(67 * 256, 0);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i & 0xFF);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return fail(ioWriteFailed);
        }
        done += n;
    }
    if (::close(fd) != 0)
        return fail(ioWriteFailed);
    return true;
}
