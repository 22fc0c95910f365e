// Writes an Intel HEX file with DATABYTES bytes of data in 16-byte records, a
// segment record before every 64 KiB, and the end record.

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
    const qint64 total = args.size() == 3 ? args[1].toLongLong() : -1;
    if (total < 0) {
        std::fprintf(stderr, "usage: %s DATABYTES OUTFILE\n", argv[0]);
        return 2;
    }
    QByteArray out;
    quint32 seed = 1;
    for (qint64 at = 0; at < total; at += 16) {
        if (at % 65536 == 0) {
            const int segment = int((at / 65536) * 0x1000) & 0xFFFF;
            out += record(2, 0, QByteArray(1, char(segment >> 8)) + QByteArray(1, char(segment)));
        }
        QByteArray data(int(qMin<qint64>(16, total - at)), 0);
        for (auto &c : data) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 16);
        }
        out += record(0, int(at % 65536), data);
    }
    out += record(1, 0, {});
    QFile f(args[2]);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
