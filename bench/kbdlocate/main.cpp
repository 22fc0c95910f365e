// Downloads the machine locate block (192 write frames) to the device of port 1
// as mapped (JY_COM1=/dev/pts/N points it at any device); starts its own
// keyboard simulator when JY_COM1 is not set. Prints the frame rate and its
// ratio to the limit of one frame per 50 ms tick, last, as ratio=0.99.

#include "comnumberu.h"
#include "downloadu.h"
#include "kbdsim.h"
#include "messages.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::unique_ptr<TKbdSim> sim;
    if (qEnvironmentVariableIsEmpty("JY_COM1")) {
        sim = std::make_unique<TKbdSim>();
        if (!sim->isOpen()) {
            std::fprintf(stderr, "cannot open a pseudo-terminal\n");
            return 1;
        }
        qputenv("JY_COM1", sim->slavePath().toLocal8Bit());
    }
    std::printf("device=%s\n", qPrintable(qEnvironmentVariable("JY_COM1")));

    jy::MessageBoxHook() = [](const QString &text, const QString &, const QString &detail, int) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(text), qPrintable(detail));
        return jy::IDOK;
    };

    QTemporaryDir dir;
    TesselState st;
    st.kbdsettings.setProgdir(dir.path() + "/");
    st.kbdsettings.setKbdtype(0);
    st.kbdsettings.setComnumber(1);
    st.machinekbd.setdefaults();
    TComNumberF chooser;
    TDownloadf w(st, chooser);
    w.Setupcom();
    if (!w.link.portready)
        return 1;

    constexpr int frames = 192;
    constexpr double limit = 1000.0 / 50.0; // frames per second at one frame per tick

    QElapsedTimer clock;
    int sent = 0;
    const auto oldsend = w.transfer.send;
    w.transfer.send = [&](std::initializer_list<std::uint8_t> f) {
        ++sent;
        return oldsend(f);
    };
    qint64 elapsedms = 0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sent > 0 && w.transfer.state == 0) {
            elapsedms = clock.elapsed();
            app.quit();
        }
    });
    watch.start();
    QTimer::singleShot(60000, &app, [&] { app.quit(); });

    w.ComboBox1->setCurrentIndex(5); // "Locates"
    clock.start();
    w.LoadkeyClick(w.Setkey);
    app.exec();

    if (w.transfer.label2 != QLatin1String("finished") || sent != frames) {
        std::printf("transfer failed: %s after %d frames\n", qPrintable(w.transfer.umessage), sent);
        return 1;
    }
    // The whole transfer as the user sees it: from the click to "finished".
    const double fps = frames * 1000.0 / double(elapsedms);
    std::printf("frames=%d\nseconds=%.3f\nframes_per_second=%.2f\nratio=%.2f\n", frames, elapsedms / 1000.0, fps,
                fps / limit);
    return 0;
}
