#pragma once
// What Qt reports on the port under the serial class, counted: a port left open on a
// vanished device reports a read error for every turn of the event loop.

#include "serialport.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

class TSerialWatch {
public:
    // Watches the port the serial class has open now.
    explicit TSerialWatch(jy::TSerialPort &port)
    {
        for (QSerialPort *p : port.findChildren<QSerialPort *>())
            if (p->isOpen()) {
                QObject::connect(p, &QSerialPort::errorOccurred, &guard, [this](QSerialPort::SerialPortError e) {
                    if (e != QSerialPort::NoError)
                        ++errors;
                });
                QObject::connect(p, &QSerialPort::readyRead, &guard, [this] { ++reads; });
                watching = true;
            }
    }

    // Nothing reported for `ms` while the event loop runs: nothing spins on the port.
    bool quiet(int ms)
    {
        const int e = errors, r = reads;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return errors == e && reads == r;
    }

    bool watching = false;
    int errors = 0;
    int reads = 0;

private:
    QObject guard;   // the connections end with the watch
};
