#pragma once
// Runs the event loop until a condition holds, for tests that wait for a device
// simulator's answer. The limit only ends a test whose answer never comes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

inline bool waitFor(const std::function<bool()> &cond, int ms = 5000)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
