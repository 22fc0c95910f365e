#pragma once
// The probe side of a program started in a process of its own (programcopy.h): every
// message box is printed as "message|text|caption" and answered OK. With PROBE_BARRIER naming
// a FIFO, the probe says "ready" once it has it open and starts when the FIFO ends, which it
// does for every probe held there at the same moment. At its splash it prints "splash" and,
// with PROBE_HOLD set, stays there, holding what it took, until it is killed.

#include "messages.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <unistd.h>

inline void probestart()
{
    jy::MessageBoxHook() = [](const QString &text, const QString &caption, const QString &, int) {
        std::printf("message|%s|%s\n", qPrintable(text), qPrintable(caption));
        return jy::IDOK;
    };
    if (const QString barrier = qEnvironmentVariable("PROBE_BARRIER"); !barrier.isEmpty()) {
        QFile fifo(barrier);
        fifo.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        std::printf("ready\n");
        std::fflush(stdout);
        fifo.readAll();
    }
}

inline void probesplash()
{
    std::printf("splash\n");
    std::fflush(stdout);
    while (qEnvironmentVariableIsSet("PROBE_HOLD"))
        ::pause();
}
