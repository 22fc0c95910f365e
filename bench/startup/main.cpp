// Start-up of tessel, from process start to the main window's first whole frame, against a
// bare Qt window with 22 painted buttons. Each run is a process of its own; the program runs
// its real start routine on a prepared program folder (default settings, a settings
// record, a key-definition file to reload), without the splash's wait, on the offscreen
// platform. Prints the median milliseconds and the peak resident memory of each, and last
// ratio= ours over the bare window's time. A frame is whole when the window and all its
// children have painted: the bare window's own paint event comes before its buttons have
// drawn a letter, so that time alone (also printed, as paint_ratio=) leaves out the
// reading of the fonts that every window with text pays.
//
//   bench_startup [runs]        drives the runs (7 each by default)
//   bench_startup --tessel DIR LOCKDIR  one start of the program in DIR
//   bench_startup --bare        one start of the bare window
//   bench_startup --prepare DIR  prepares DIR as the runs' program folder, for profiling one start

#include "formfonts.h"
#include "kbdfile.h"
#include "messages.h"
#include "tesselprogram.h"
#include "za422ridu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

double nowms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Both stamps of one run: the watched window's own first paint event, and the end of the
// dispatch that delivered it. Qt paints a window's children inside that same dispatch and
// hands the frame to the platform before it returns, so the second stamp is the first
// whole frame: the bare window's buttons with their texts, tessel's keys and menu bar.
class BenchApp : public QApplication {
public:
    BenchApp(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *o, QEvent *e) override
    {
        if (toplevelms == 0 && e->type() == QEvent::Paint && iswatched(o))
            toplevelms = nowms();
        ++depth;
        const bool r = QApplication::notify(o, e);
        --depth;
        if (depth == 0 && toplevelms > 0 && !reported)
            report();
        return r;
    }
    // The bare window; none: tessel's main window, which the start routine makes.
    QWidget *watched = nullptr;

private:
    bool iswatched(QObject *o) const { return watched ? o == watched : qobject_cast<Tza422ridf *>(o) != nullptr; }
    void report()
    {
        reported = true;
        const double framems = nowms();
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("paint=%.3f frame=%.3f rss_kb=%ld\n", toplevelms, framems, ru.ru_maxrss);
        std::fflush(stdout);
        // Ends the run the normal way, so the single-instance lock is released.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    int depth = 0;
    double toplevelms = 0;
    bool reported = false;
};

int runTessel(int argc, char **argv, const QString &dir, const QString &lockdir)
{
    BenchApp app(argc, argv);
    jy::InstallFormFaces();
    jy::MessageBoxHook() = [](const QString &text, const QString &, const QString &, int) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return jy::IDOK;
    };
    TTesselStartOptions o;
    o.splash = [] { return 1; };
    o.lockDir = lockdir;
    o.exePath = dir + QStringLiteral("/tessel");
    return TesselMain({QStringLiteral("tessel")}, o);
}

int runBare(int argc, char **argv)
{
    BenchApp app(argc, argv);
    QWidget w;
    w.resize(751, 397);
    for (int k = 0; k < 22; ++k) {
        auto *b = new QPushButton(QString::number(k + 1), &w);
        b->setGeometry(8 + (k % 10) * 70, 8 + (k / 10) * 95, 65, 65);
    }
    app.watched = &w;
    w.show();
    return app.exec();
}

bool prepare(const QString &dir)
{
    if (!QFile::copy(QStringLiteral(JY_TESSEL_DEF), dir + QStringLiteral("/tessel.def")))
        return false;
    TesselState st;
    st.kbdsettings.setProgdir(dir + QStringLiteral("/"));
    st.kbdsettings.setdefaults();
    st.machinekbd.setdefaults();
    for (int k = 0; k < 22; ++k)
        st.machinekbd.setKeycode(k, machinedefaults[std::size_t(k)]);
    const QString keys = dir + QStringLiteral("/keys.bin");
    QString error;
    if (!savekbdfile(keys, 0, st.machinekbd, st.monitorkbd, &error))
        return false;
    st.kbdsettings.setCurfile(keys);
    st.kbdsettings.setKbdtype(0);
    return st.kbdsettings.saveconfig();
}

struct Sample {
    double ms = 0;      // to the whole first frame
    double paintms = 0; // to the window's own first paint event
    long rsskb = 0;
};

bool runOnce(const QString &self, const QStringList &args, Sample &out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Port 1 names nothing, so no device is touched.
    env.insert(QStringLiteral("JY_COM1"), QStringLiteral("/nonexistent/tty"));
    p.setProcessEnvironment(env);
    const double start = nowms();
    p.start(self, args);
    if (!p.waitForFinished(60000))
        return false;
    const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("paint=")))
            continue;
        const QStringList f = line.split(QLatin1Char(' '));
        out.paintms = f.value(0).mid(6).toDouble() - start;
        out.ms = f.value(1).mid(6).toDouble() - start;
        out.rsskb = f.value(2).mid(7).toLong();
        return true;
    }
    return false;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--tessel")
        return runTessel(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc >= 2 && std::string(argv[1]) == "--bare")
        return runBare(argc, argv);

    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--prepare")
        return prepare(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    // The lock lives where the user's runtime folder is: on a memory file system.
    QTemporaryDir lockdir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/tessel-bench-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/tessel-bench-XXXXXX"));
    if (!dir.isValid() || !lockdir.isValid() || !prepare(dir.path())) {
        std::fprintf(stderr, "cannot prepare the program folder\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> ours, bare, ourspaint, barepaint;
    long oursrss = 0, barerss = 0;
    for (int i = 0; i < runs; ++i) {
        Sample s;
        if (!runOnce(self, {QStringLiteral("--tessel"), dir.path(), lockdir.path()}, s)) {
            std::fprintf(stderr, "tessel run %d failed\n", i);
            return 1;
        }
        ours.push_back(s.ms);
        ourspaint.push_back(s.paintms);
        oursrss = std::max(oursrss, s.rsskb);
        if (!runOnce(self, {QStringLiteral("--bare")}, s)) {
            std::fprintf(stderr, "bare run %d failed\n", i);
            return 1;
        }
        bare.push_back(s.ms);
        barepaint.push_back(s.paintms);
        barerss = std::max(barerss, s.rsskb);
    }
    const double a = median(ours), b = median(bare);
    const double ap = median(ourspaint), bp = median(barepaint);
    std::printf("runs=%d\n", runs);
    std::printf("first paint event of the window alone: tessel_paint_ms=%.1f bare_paint_ms=%.1f paint_ratio=%.2f\n",
                ap, bp, bp > 0 ? ap / bp : 0.0);
    std::printf("tessel_ms=%.1f tessel_peak_rss_kb=%ld\n", a, oursrss);
    std::printf("bare_ms=%.1f bare_peak_rss_kb=%ld\n", b, barerss);
    std::printf("ratio=%.2f\n", b > 0 ? a / b : 0.0);
    return 0;
}
