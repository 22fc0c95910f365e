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
#include "imagerules.h"
#include "products.h"
#include "readfile.h"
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
    return folder + imageBaseName(base) + QLatin1Char('-') + datehex(date) + QStringLiteral(".bin");
}

QString numberedImageFileName(const QString &imageFile, int n)
{
    const qsizetype slash = imageFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = imageFile.lastIndexOf(QLatin1Char('.'));
    const qsizetype at = dot > slash ? dot : imageFile.size();
    return imageFile.left(at) + QStringLiteral("-%1").arg(n) + imageFile.mid(at);
}

QString movedHexFileName(const QString &imageFile)
{
    const qsizetype slash = imageFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = imageFile.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return imageFile.left(dot) + QStringLiteral(".hex");
    return imageFile + QStringLiteral(".hex");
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
        // Data the image cannot hold would be lost or never sent: the file is not for this product.
        if (count > 0 && address + count > image.size())
            return QStringLiteral("data at address %1 lie beyond the image of %2 bytes")
                .arg(QString::number(address, 16).toUpper())
                .arg(image.size());
        char *out = image.data() + address;
        for (int k = 0; k < count; ++k)
            out[k] = char(byteAt(line, 9 + 2 * k));
    } else if (type == 0x02) {
        if (count < 1)
            return QStringLiteral("segment record without data");
        segbase = byteAt(line, 9) * 4096;
    } else if (type == 0x04) {
        // Like a segment record, it replaces the base set before it.
        if (count != 2)
            return QStringLiteral("extended linear address record of length %1, not 2").arg(count);
        // Every image lies below 64 KiB: data above it would be lost.
        if (byteAt(line, 9) != 0 || byteAt(line, 11) != 0)
            return QStringLiteral("extended linear address %1 lies beyond the image")
                .arg(QString::fromLatin1(line.sliced(9, 4).toByteArray()).toUpper());
        segbase = 0;
    }
    // End of file (01) does not stop the reading; start addresses are not used.
    return {};
}

namespace {

// No record is longer than 521 characters (255 data bytes); this leaves room for blanks.
constexpr qsizetype maxLineLength = 4096;

// One conversion, fed the HEX text piece by piece: it holds the image and at most
// one line, whatever the size of the file.
class THexConversion {
public:
    THexConversion(int pagesize, int pagecount)
        : image(qsizetype(imageBlocks(pagesize, pagecount)) * 256, char(0xFF))
    {
    }
    // False at the first line that cannot be taken; badLine and reason say which and why.
    bool feed(QByteArrayView text)
    {
        while (!text.isEmpty()) {
            const auto *nl = static_cast<const char *>(std::memchr(text.data(), '\n', std::size_t(text.size())));
            if (!nl) {
                pending += text;
                // A line too long is refused as soon as it is, not held to its end.
                return pending.size() <= maxLineLength || take(pending);
            }
            const QByteArrayView line = text.first(nl - text.data());
            text = text.sliced(line.size() + 1);
            bool taken;
            if (pending.isEmpty()) {
                taken = take(line);
            } else {
                pending += line;
                taken = take(pending);
                pending.clear();
            }
            if (!taken)
                return false;
        }
        return true;
    }
    // The last line, then whether the file ended as it should.
    bool end()
    {
        if (!pending.isEmpty() && !take(pending))
            return false;
        // A file cut short would otherwise pass for the whole firmware.
        if (!ended)
            return fail(qMax(lastRecordLine, 1), QStringLiteral("the file ends here without an end-of-file record"));
        return true;
    }

    QByteArray image;
    int badLine = 0;
    QString reason;

private:
    bool fail(int line, const QString &why)
    {
        badLine = line;
        reason = why;
        return false;
    }
    bool take(QByteArrayView line)
    {
        ++lineNo;
        if (line.size() > maxLineLength)
            return fail(lineNo, QStringLiteral("the line is longer than %1 characters").arg(maxLineLength));
        line = line.trimmed();   // CR of DOS files and stray blanks carry no data
        if (line.isEmpty())
            return true;
        if (const QString why = writehex(image, line, segbase); !why.isEmpty())
            return fail(lineNo, why);
        lastRecordLine = lineNo;
        ended = byteAt(line, 7) == 0x01;
        return true;
    }

    QByteArray pending;   // the start of a line whose end is still to come
    int segbase = 0;
    int lineNo = 0;
    int lastRecordLine = 0;
    bool ended = false;   // the last record was the end-of-file record
};

} // namespace

bool convertHex(const QByteArray &hexText, int pagesize, int pagecount, QByteArray &image, int *badLine,
                QString *reason)
{
    image.clear();
    if (const QString why = geometryProblem(pagesize, pagecount); !why.isEmpty()) {
        if (badLine)
            *badLine = 0;
        if (reason)
            *reason = why;
        return false;
    }
    THexConversion c(pagesize, pagecount);
    const bool done = c.feed(hexText) && c.end();
    if (badLine)
        *badLine = c.badLine;
    if (reason)
        *reason = c.reason;
    if (done)
        image = std::move(c.image);
    return done;
}

bool makebinfile(const QString &hexFile, const QString &imageFile, int pagesize, int pagecount,
                 TIoError *error, QString *madeImage)
{
    auto fail = [&](TIoError e) {
        if (error)
            *error = std::move(e);
        return false;
    };
    if (const QString why = geometryProblem(pagesize, pagecount); !why.isEmpty())
        return fail({QStringLiteral("Select Product"), why + QStringLiteral(" No image was written.")});
    // Only a regular file is read: a FIFO would hold the window until someone wrote to it.
    const jy::TOpenResult in = jy::openregular(hexFile);
    if (in.status == jy::TReadResult::NotRegular)
        return fail(notRegularError(hexFile));
    if (!in)
        return fail(ioError(QFileDevice::OpenError, hexFile, in.reason, in.err));

    THexConversion c(pagesize, pagecount);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (bool more = true; more;) {
        const ssize_t n = ::read(in.fd, chunk.data(), std::size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            return fail(ioError(QFileDevice::ReadError, hexFile, QString::fromLocal8Bit(std::strerror(err)), err));
        }
        more = n > 0;
        if (!(more ? c.feed(QByteArrayView(chunk.constData(), n)) : c.end()))
            return fail({QStringLiteral("Bad record in %1 at line %2: %3. No image was written.")
                             .arg(QDir::toNativeSeparators(hexFile))
                             .arg(c.badLine)
                             .arg(c.reason),
                         {}});
    }
    const QByteArray &image = c.image;

    // A file of the user's is never replaced: when the name or its HEX twin is
    // taken, the next of the series is used. Creating the image exclusively claims
    // the name; the whole-file save then replaces only that empty claim.
    auto taken = [](const QString &name) {
        const QFileInfo fi(name);
        return fi.exists() || fi.isSymLink();
    };
    constexpr int lastNumber = 999;
    QString made, moved;
    for (int n = 1;; ++n) {
        if (n > lastNumber)
            return fail({QStringLiteral("No free file name"),
                         QStringLiteral("%1\nThis name and its numbered ones up to -%2 are all taken. "
                                        "Nothing was written or moved.")
                             .arg(QDir::toNativeSeparators(imageFile))
                             .arg(lastNumber)});
        made = n == 1 ? imageFile : numberedImageFileName(imageFile, n);
        moved = movedHexFileName(made);
        if (!pathFits(made) || !pathFits(moved))
            return fail(longNameError(pathFits(made) ? moved : made));
        if (taken(made) || taken(moved))
            continue;
        QFile claim(made);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        const int err = errno;
        if (err != EEXIST)
            return fail(ioError(claim.error(), made, claim.errorString(), err));
    }

    if (const jy::TSaveResult r = jy::savewhole(made, image); !r) {
        QFile::remove(made);   // the empty claim, ours
        return fail(ioError(r.error, made, r.reason, r.err));
    }

    // rename never replaces a file that appeared under the name meanwhile.
    QFile src(hexFile);
    if (!src.rename(moved))
        return fail(ioError(src, hexFile));
    if (madeImage)
        *madeImage = made;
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
