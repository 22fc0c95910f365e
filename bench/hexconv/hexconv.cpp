// Converts HEXFILE for the product of PRODUCTROW into IMAGEFILE (the HEX file is
// moved to the dated name beside it, as the program does) and prints the time, the
// speed in MB of HEX text per second and the peak memory of the process before and
// after the conversion.

#include <cstdio>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include "firmwarefiles.h"
#include "products.h"

namespace {
long peakKiB()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int row = args.size() == 4 ? args[2].toInt(&ok) : -1;
    if (!ok || row < 0 || row >= int(products.size())) {
        std::fprintf(stderr, "usage: %s HEXFILE PRODUCTROW(0-13) IMAGEFILE\n", argv[0]);
        return 2;
    }
    const QString hexFile = args[1], imageFile = args[3];
    const qint64 textBytes = QFileInfo(hexFile).size();
    const TProduct &p = products[std::size_t(row)];

    const long peakBefore = peakKiB();
    QElapsedTimer clock;
    clock.start();
    TIoError e;
    QString made;
    const bool done = makebinfile(hexFile, imageFile, p.pagesize, p.pagecount, &e, &made);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!done) {
        std::fprintf(stderr, "%s %s\n", qPrintable(e.text), qPrintable(e.detail));
        return 1;
    }
    std::printf("hex_bytes=%lld image_bytes=%lld seconds=%.4f\n", textBytes, QFileInfo(made).size(), seconds);
    std::printf("MB/s=%.1f\n", double(textBytes) / 1e6 / seconds);
    const long peak = peakKiB();
    std::printf("peak_rss_kib_before=%ld peak_rss_kib=%ld growth_kib=%ld\n", peakBefore, peak, peak - peakBefore);
    return 0;
}
