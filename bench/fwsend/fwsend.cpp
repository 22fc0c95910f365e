// Sends a 120-page image of 256 bytes to the device of port 1 (JY_COM1 names it;
// when unset, a simulated loader on a pty stands in) on the real 20 ms tick, and
// prints frames per second and, last, the ratio to 50 frames per second.

#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "fwloadersim.h"
#include "pagetransfer.h"

namespace {
struct TBenchView : TDownloadView {
    int frames = 0;
    QString message;
    std::function<void()> onEnd;
    void setLabel1Color(TColor) override { ++frames; }   // once per frame written
    void setMessageText(const QString &t) override
    {
        message = t;
        if ((t == QLatin1String("Finished") || t == QLatin1String("Abort No Coms")) && onEnd)
            onEnd();
    }
    void showMessage(const QString &text, const QString &detail) override
    {
        std::fprintf(stderr, "%s %s\n", qPrintable(text), qPrintable(detail));
    }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<TFwLoaderSim> sim;
    if (qEnvironmentVariableIsEmpty("JY_COM1")) {
        sim = std::make_unique<TFwLoaderSim>();
        qputenv("JY_COM1", QFile::encodeName(sim->slavePath()));
    }
    QTemporaryDir dir;
    TDownloadState state(dir.path());
    state.settings.setPagesize(256);
    state.settings.setPagecount(120);
    QByteArray image(256 * 120, 0);
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char((i * 7 + i / 256) & 0xFF);
    state.firmwarefile = dir.filePath("bench.bin");
    {
        QFile f(state.firmwarefile);
        if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
            return 1;
    }

    jy::TSerialPort port;
    if (!port.Open(1)) {
        std::fprintf(stderr, "port 1 (%s): %s\n", qPrintable(port.DeviceName()), qPrintable(port.LastError()));
        return 1;
    }
    TBenchView view;
    TPageTransfer t(state, view, port);
    t.link.portready = true;

    QElapsedTimer clock;
    qint64 ns = 0;
    view.onEnd = [&] {
        ns = clock.nsecsElapsed();
        // Let the end frame reach the device before leaving.
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
    };
    t.downloadkClick();
    clock.start();
    t.startTimer();
    app.exec();
    t.stopTimer();

    const double seconds = double(ns) / 1e9;
    const double fps = seconds > 0 ? view.frames / seconds : 0;
    std::printf("result=%s frames=%d seconds=%.3f\n", qPrintable(view.message), view.frames, seconds);
    if (sim)
        std::printf("device_memory=%s\n",
                    QByteArray(reinterpret_cast<const char *>(sim->memory.data()), image.size()) == image ? "equal"
                                                                                                           : "DIFFERENT");
    std::printf("frames_per_second=%.2f\n", fps);
    std::printf("ratio=%.2f\n", fps / (1000.0 / TPageTransfer::tickMs));
    return view.message == QLatin1String("Finished") ? 0 : 1;
}
