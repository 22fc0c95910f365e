// The setup tool's start-up in a process of its own, on the lock folder named by its first
// argument, with every message box answered: prints each message box and its splash, then
// quits at the splash (or stays there, holding its lock, when told to), so that it never
// opens a window.

#include <QApplication>

#include "probemain.h"
#include "tesselprogram.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    probestart();
    TTesselStartOptions options;
    options.lockDir = app.arguments().value(1);
    options.splash = [] {
        probesplash();
        return 2;
    };
    TTesselProgram program;
    program.start({QStringLiteral("tessel")}, options);
    std::fflush(stdout);
    return 0;
}
