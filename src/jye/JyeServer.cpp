#include "JyeServer.h"

#include "framelink.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// A machine answers within a few milliseconds; this leaves room for a slow adapter.
constexpr int answerwaitms = 300;

// Time data in the order the machine expects: frames, seconds, minutes, hours.
std::array<std::uint8_t, 4> bcdof(const char *tc)
{
    const std::size_t len = tc ? strnlen(tc, 11) : 0;
    // The low four bits of each digit character; a missing place reads as 0.
    auto nibble = [&](std::size_t i) { return i < len ? std::uint8_t(tc[i] & 0x0F) : std::uint8_t(0); };
    auto field = [&](std::size_t i) { return std::uint8_t(nibble(i) << 4 | nibble(i + 1)); };
    return {field(9), field(6), field(3), field(0)};
}

void complain(int port, const QString &what)
{
    std::fprintf(stderr, "JyeServer: COM%d: %s\n", port, what.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

extern "C" void ZeRuvadu_McnCommandWithTC(std::uint8_t mcnparam, std::uint8_t mcncmd, const char *tc)
{
    const int number = mcnparam;
    jy::TSerialPort port;
    if (!port.Open(number)) {
        complain(number, QStringLiteral("not opened: %1").arg(port.LastError()));
        return;
    }

    QEventLoop wait;
    bool answered = false, refused = false, written = true;
    TFrameLink *self = nullptr;
    TFrameLink::Params params;
    params.accepts = [](const std::uint8_t *) { return true; };
    // The first valid frame is the answer; a NAK (11 12 reason) is a refusal.
    params.onAccepted = [&] {
        if (answered)
            return;
        answered = true;
        refused = self->rxframe[0] == 0x11 && self->rxframe[1] == 0x12;
        wait.quit();
    };
    params.onWriteResult = [&](TFrameLink::WriteResult r) { written = r == TFrameLink::WriteResult::AllWritten; };
    TFrameLink link(port, params);
    self = &link;
    port.OnRxChar = [&](int count) { link.SerialRxChar(count); };
    link.portready = true;

    const auto data = bcdof(tc);
    link.sendframe({0x24, mcncmd, data[0], data[1], data[2], data[3]});
    if (!written) {
        complain(number, QStringLiteral("command %1 not written: %2")
                             .arg(mcncmd, 2, 16, QLatin1Char('0'))
                             .arg(port.LastError()));
        return;
    }

    if (!QCoreApplication::instance()) {
        complain(number, QStringLiteral("no application to wait for the answer in"));
        return;
    }
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    timeout.start(answerwaitms);
    // Only the port's and the timer's events matter here; the user's input waits.
    if (!answered)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    port.OnRxChar = nullptr;
    port.Close();

    if (!answered)
        complain(number, QStringLiteral("no answer to command %1").arg(mcncmd, 2, 16, QLatin1Char('0')));
    else if (refused)
        complain(number, QStringLiteral("command %1 refused").arg(mcncmd, 2, 16, QLatin1Char('0')));
}
