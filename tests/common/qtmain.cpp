#include "formfonts.h"
#include "testport.h"

#include <QApplication>
#include <QSocketNotifier>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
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
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        char name[128] = {};
        if (::ptsname_r(master, name, sizeof name) != 0)
            return;
        slavekeep = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slavekeep < 0)
            return;
        termios t{};
        if (::tcgetattr(slavekeep, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slavekeep, TCSANOW, &t);
        }
        path = QString::fromLocal8Bit(name);
        drain = new QSocketNotifier(master, QSocketNotifier::Read);
        QObject::connect(drain, &QSocketNotifier::activated, [this] {
            char buf[512];
            while (::read(master, buf, sizeof buf) > 0) {
            }
        });
    }
    ~TNullPort()
    {
        delete drain;
        if (slavekeep >= 0)
            ::close(slavekeep);
        if (master >= 0)
            ::close(master);
    }
    TNullPort(const TNullPort &) = delete;
    TNullPort &operator=(const TNullPort &) = delete;

    QString path;

private:
    int master = -1;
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
