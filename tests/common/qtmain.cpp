#include "formfonts.h"
#include "owndevice.h"
#include "testport.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pty nobody answers on: what the programs write is read and dropped, so a write never
// fills it. The slave is held open too, so that closes between the tests' opens never hang
// the line up.
class TNullPort {
public:
    TNullPort()
    {
        if (device.path.isEmpty())
            return;
        slavekeep = ::open(QFile::encodeName(device.path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slavekeep < 0)
            return;
        termios t{};
        if (::tcgetattr(slavekeep, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slavekeep, TCSANOW, &t);
        }
        path = device.path;
        drain = new QSocketNotifier(device.master(), QSocketNotifier::Read);
        // One read a turn: what is left wakes the notifier again, and a read never waits.
        QObject::connect(drain, &QSocketNotifier::activated, [this] {
            char buf[512];
            [[maybe_unused]] const ssize_t n = ::read(device.master(), buf, sizeof buf);
        });
    }
    ~TNullPort()
    {
        delete drain;
        if (slavekeep >= 0)
            ::close(slavekeep);
    }
    TNullPort(const TNullPort &) = delete;
    TNullPort &operator=(const TNullPort &) = delete;

    QString path;

private:
    TOwnDevice device;
    int slavekeep = -1;
    QSocketNotifier *drain = nullptr;
};

TNullPort *nullport = nullptr;

} // namespace

QString testport1() { return nullport ? nullport->path : QString(); }

void restoreport1()
{
    // Without a pty port 1 names no device at all, never one of the machine's.
    qputenv("JY_COM1", testport1().isEmpty() ? QByteArray("/nonexistent/test-port-1") : testport1().toLocal8Bit());
}

int main(int argc, char **argv)
{
    // Tests never need a display; widgets render offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The faces the programs draw with.
    jy::InstallFormFaces();
    TNullPort port;
    nullport = &port;
    restoreport1();
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    nullport = nullptr;
    return result;
}
