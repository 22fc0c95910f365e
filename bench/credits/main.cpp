// Showing the credits of the About window: rich text with one picture group of each size,
// as word processors write a picture (hexadecimal, 128 digits a line). Each size runs in a
// process of its own on the offscreen platform, through the window's Credits handler. Prints
// per size the file's bytes, the growth of the peak resident memory over the open window's
// (KiB), the milliseconds of the handler and the characters shown.
//
//   bench_credits            drives the runs
//   bench_credits --one N    one run with a credits file of about N bytes

#include "JyAppU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

long peakkib()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Written a line at a time, so that making the file adds nothing to the peak.
bool writecredits(const QString &name, qint64 bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0 Tessel\\par"
            "Written by the team.\\par{\\pict\\pngblip\\picw640\\pich480 ");
    const QByteArray line = QByteArray("89504e470d0a1a0a0000000d49484452").repeated(4) + "\r\n";
    while (f.size() + line.size() < bytes)
        f.write(line);
    f.write("}Thanks to all.\\par}");
    return true;
}

int one(int argc, char **argv, qint64 bytes)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("tessel"));
    if (!writecredits(exe + QStringLiteral(".crd"), bytes))
        return 1;
    JyAppHooks().exePath = [exe] { return exe; };
    TJyApp form;
    form.show();
    QApplication::processEvents();
    const long before = peakkib();
    QElapsedTimer clock;
    clock.start();
    form.B_CreditsClick();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("bytes=%lld peak_growth_kib=%ld ms=%.1f shown=%lld\n", static_cast<long long>(QFile(exe + ".crd").size()),
                peakkib() - before, ms, static_cast<long long>(form.Credits->toPlainText().size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--one")
        return one(argc, argv, std::stoll(argv[2]));
    QCoreApplication app(argc, argv);
    for (qint64 bytes : {800'000LL, 1'200'000LL, 12'000'000LL, 60'000'000LL}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(bytes)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            std::fprintf(stderr, "run of %lld bytes failed\n", static_cast<long long>(bytes));
            return 1;
        }
    }
    return 0;
}
