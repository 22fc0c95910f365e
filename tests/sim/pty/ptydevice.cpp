/*
 * Gives each simulator a pseudo-terminal. plug() opens the master, clears leftover locks under the
 * slave's name and keeps a raw slave descriptor. A socket notifier then drives readable(), which
 * drains the master into received(). Replies pass through send(), which applies the garbage,
 * bad-checksum, burst and delay switches before sendRaw() writes them. unplug() hands the master
 * and kept slave to closepty(), and replug() runs both steps. TFrameCollector cuts the byte stream
 * into frames sized by their header nibble.
 */
#include "ptydevice.h"

#include "lockfolder.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

TPtyDevice::TPtyDevice(QObject *parent) : QObject(parent) { plug(); }

void TPtyDevice::replug()
{
    unplug();
    plug();
}

void TPtyDevice::plug()
{
    // Kept slaves from earlier closes whose locks are gone are released first, freeing their pty
    // numbers.
    closeretired();
    // Close-on-exec: a program the test starts would keep the pty from hanging up.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        master = -1;
        return;
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        master = -1;
        return;
    }
    slave = QString::fromLocal8Bit(name);
    // Runs before the slave is opened here, so the lock that opening creates is registered as the
    // test's own.
    clearlocksof(slave);
    // A failed open still leaves a usable master, but the line settings stay untouched; closepty()
    // then opens a slave itself if a lock needs holding.
    slavekeep = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slavekeep >= 0) {
        // Raw from the start, so nothing is echoed or translated before the program opens it.
        termios t{};
        if (::tcgetattr(slavekeep, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slavekeep, TCSANOW, &t);
        }
    }
    notifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TPtyDevice::readable);
}

TPtyDevice::~TPtyDevice() { unplug(); }

void TPtyDevice::unplug()
{
    // Removed before the master closes, so it never fires on a closed descriptor.
    if (notifier) {
        notifier->setEnabled(false);
        delete notifier;
        notifier = nullptr;
    }
    // The master's close hangs the slave up; the kept slave holds the pty's number for as
    // long as the program's lock on it is there.
    if (master >= 0)
        closepty(master, slave, slavekeep);
    else if (slavekeep >= 0)
        ::close(slavekeep);
    // Reset so a second unplug(), such as the destructor after an explicit unplug, does nothing,
    // and so send() and sendRaw() drop output.
    master = -1;
    slavekeep = -1;
}

void TPtyDevice::readable()
{
    QByteArray got;
    char buf[256];
    for (;;) {
        // The master is nonblocking, so the loop ends at EAGAIN, or at an error once hung up, with
        // everything pending gathered.
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (got.isEmpty())
        return;
    received_all += got;
    received(got);
}

std::uint8_t TPtyDevice::checksum(const QByteArray &bytes, int len)
{
    std::uint8_t sum = 0;
    // Sums modulo 256 and clips len to the data. For bytes 10 01 with len 2 the sum is 0x11, the
    // ACK's last byte.
    for (int i = 0; i < len && i < bytes.size(); ++i)
        sum = std::uint8_t(sum + std::uint8_t(bytes[i]));
    return sum;
}

void TPtyDevice::send(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray b;
    for (auto c : bytes)
        b.append(char(c));
    send(b);
}

void TPtyDevice::send(const QByteArray &bytes)
{
    if (silent || master < 0)
        return;
    QByteArray out;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < garbage; ++i)
        out.append(char(std::uint8_t(byte(rng)) & garbageMask));
    QByteArray body = bytes;
    // XOR with 0x5A always changes the byte, so the checksum no longer matches.
    if (badChecksum && !body.isEmpty())
        body[body.size() - 1] = char(std::uint8_t(body[body.size() - 1]) ^ 0x5A);
    out += body;
    // Random bytes are appended until the output is at least 31 bytes long.
    if (burst)
        while (out.size() <= 30)
            out.append(char(byte(rng)));
    // out is captured by value, and the timer is bound to this object, so it is dropped if the
    // device is destroyed first.
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, [this, out] { sendRaw(out); });
    else
        sendRaw(out);
}

void TPtyDevice::sendRaw(const QByteArray &bytes)
{
    if (master < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // the program is not draining; a real line would lose the rest too
    }
}

QList<QByteArray> TFrameCollector::feed(const QByteArray &bytes)
{
    pending += bytes;
    QList<QByteArray> frames;
    while (!pending.isEmpty()) {
        // Header, command and checksum plus the nibble's data bytes: ACK 10 01 11 has nibble 0 and
        // 3 bytes.
        const int len = (std::uint8_t(pending[0]) & 0x0F) + 3;
        if (pending.size() < len)
            break;
        if (TPtyDevice::checksum(pending, len - 1) == std::uint8_t(pending[len - 1])) {
            frames << pending.left(len);
            pending.remove(0, len);
        } else {
            // A mismatch drops one byte and retries, resynchronising past garbage; an incomplete
            // tail waits in pending for the next feed.
            pending.remove(0, 1);
        }
    }
    return frames;
}
