// The downloader's main window left idle on the offscreen platform, its port open on a
// simulated loader: what it costs while nothing happens. Prints, for the idle time
// (default 10 s), the timer events the process received, its CPU time in clock ticks
// and its voluntary context switches (the wake-ups), and whether the window's tick is
// at rest; then the same with the device unplugged, and whether the port was let go and
// opens again once it is back; then a send of 2 pages, to show that the tick runs while
// there is something to do.
//
//   bench_idletick [seconds]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#include "comnumberu.h"
#include "fwloadersim.h"
#include "messages.h"
#include "zorozuraziu.h"

namespace {

class BenchApp : public QApplication {
public:
    BenchApp(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Timer)
            ++timerevents;
        return QApplication::notify(o, e);
    }
    long timerevents = 0;
};

struct TUsage {
    long cputicks = 0, wakeups = 0, timerevents = 0;
    static TUsage now(const BenchApp &app)
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        const double us = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6
                          + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
        return {long(us * double(sysconf(_SC_CLK_TCK)) / 1e6), ru.ru_nvcsw, app.timerevents};
    }
    TUsage operator-(const TUsage &o) const
    {
        return {cputicks - o.cputicks, wakeups - o.wakeups, timerevents - o.timerevents};
    }
};

// A loop of its own: the application's quit would close the window.
void wait(BenchApp &, int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void print(const char *what, double seconds, const TUsage &u, bool active)
{
    std::printf("%s_seconds=%.1f\n%s_timer_events=%ld\n%s_cpu_ticks=%ld\n%s_wakeups=%ld\n%s_tick_running=%s\n",
                what, seconds, what, u.timerevents, what, u.cputicks, what, u.wakeups, what,
                active ? "yes" : "no");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApp app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    TFwLoaderSim sim;
    qputenv("JY_COM9", QFile::encodeName(sim.slavePath()));
    jy::MessageBoxHook() = [](const QString &text, const QString &, const QString &detail, int) {
        std::fprintf(stderr, "message: %s %s\n", qPrintable(text), qPrintable(detail));
        return jy::IDOK;
    };
    QTemporaryDir dir;
    TDownloadState state(QString{});
    state.settings = TDownloadSettings(dir.path() + QLatin1Char('/'));
    state.settings.setComport(9);
    if (!state.settings.saveconfig(-1))
        return 1;
    TComNumberF chooser;
    TZoRozuraziF w(state, chooser);
    w.show();
    wait(app, 500);   // start-up and the first tick

    TUsage before = TUsage::now(app);
    wait(app, seconds * 1000);
    print("idle", seconds, TUsage::now(app) - before, w.transfer.timerActive());
    std::printf("idle_labels=%s|%s\n", qPrintable(w.Label1->text()), qPrintable(w.Label2->text()));

    // The device unplugged while the window is idle: the port is let go and the window
    // rests again; plugged in again, the Com button opens it.
    sim.unplug();
    wait(app, 500);
    before = TUsage::now(app);
    wait(app, seconds * 1000);
    print("unplugged", seconds, TUsage::now(app) - before, w.transfer.timerActive());
    const bool unplugged = !w.serial.IsOpen();
    std::printf("unplugged_port_open=%s\nunplugged_selcom=%s\n", unplugged ? "no" : "yes",
                qPrintable(w.Selcom->text()));
    sim.replug();
    qputenv("JY_COM9", QFile::encodeName(sim.slavePath()));
    TComNumberF::ShowHook() = [](TComNumberF &c) {
        c.ComboBox1->setEditText(QStringLiteral("COM9"));
        c.done(1);
    };
    w.SelcomClick();
    std::printf("replugged_port_open=%s\n", w.serial.IsOpen() ? "yes" : "no");

    // A short send, for comparison: the tick runs while it has something to do.
    w.product->setCurrentIndex(0);
    state.settings.setPagecount(2);
    state.firmwarefile = dir.filePath(QStringLiteral("fw.bin"));
    QFile f(state.firmwarefile);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(256, char(0x5A))) != 256)
        return 1;
    f.close();
    before = TUsage::now(app);
    QElapsedTimer clock;
    clock.start();
    w.downloadkClick();
    const bool runningDuring = w.transfer.timerActive();
    while (w.uMessage->text() != QLatin1String("Finished") && clock.elapsed() < 10000)
        wait(app, 20);
    wait(app, 100);   // the tick that comes to rest
    print("send", double(clock.elapsed()) / 1000.0, TUsage::now(app) - before, w.transfer.timerActive());
    std::printf("send_tick_ran=%s\nsend_result=%s\n", runningDuring ? "yes" : "no", qPrintable(w.uMessage->text()));
    return w.uMessage->text() == QLatin1String("Finished") && unplugged ? 0 : 1;
}
