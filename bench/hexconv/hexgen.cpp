// Writes an Intel HEX file with DATABYTES bytes of data in 16-byte records, and the
// end record. Without IMAGEBYTES a segment record comes before every 64 KiB; with it,
// the records go round the first IMAGEBYTES addresses again and again, so that a file
// of any size converts into that image. The file is written as it is made.

#include <cstdio>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

namespace {
QByteArray record(int type, int address, const QByteArray &data)
{
    QByteArray body;
    body.append(char(data.size())).append(char(address >> 8)).append(char(address)).append(char(type)).append(data);
    int sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    body.append(char(-sum));
    return ':' + body.toHex().toUpper() + "\r\n";
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 total = args.size() == 3 || args.size() == 4 ? args[1].toLongLong() : -1;
    const qint64 wrap = args.size() == 4 ? args[3].toLongLong() : 0;
    if (total < 0 || wrap < 0 || wrap % 16 != 0 || wrap > 65536) {
        std::fprintf(stderr, "usage: %s DATABYTES OUTFILE [IMAGEBYTES, a multiple of 16 up to 65536]\n", argv[0]);
        return 2;
    }
    QFile f(args[2]);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    QByteArray out;
    quint32 seed = 1;
    bool written = true;
    for (qint64 at = 0; at < total && written; at += 16) {
        if (wrap == 0 && at % 65536 == 0) {
            const int segment = int((at / 65536) * 0x1000) & 0xFFFF;
            out += record(2, 0, QByteArray(1, char(segment >> 8)) + QByteArray(1, char(segment)));
        }
        QByteArray data(int(qMin<qint64>(16, total - at)), 0);
        for (auto &c : data) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 16);
        }
        out += record(0, int(wrap ? at % wrap : at % 65536), data);
        if (out.size() >= (1 << 20)) {
            written = f.write(out) == out.size();
            out.clear();
        }
    }
    out += record(1, 0, {});
    if (!written || f.write(out) != out.size() || !f.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
