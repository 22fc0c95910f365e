#include "kbdfile.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>

#include "savefile.h"

namespace {

template <class Image>
bool readover(QFile &f, Image &image, QString &error)
{
    std::array<std::uint8_t, Image::size> buf{};
    errno = 0;
    const qint64 n = f.read(reinterpret_cast<char *>(buf.data()), qint64(Image::size));
    if (n < 0) {
        error = fileerrortext(f.error(), errno);
        return false;
    }
    // A short file replaces only what it holds.
    std::copy_n(buf.begin(), std::size_t(n), image.bytes.begin());
    return true;
}

} // namespace

TKbdFileLoad loadkbdfile(const QString &path, TMachineKbd &machine, TMonitorKbd &monitor)
{
    TKbdFileLoad r;
    QFile f(path);
    if (path.isEmpty() || !f.exists())
        return r;
    r.exists = true;
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = fileerrortext(f.error(), errno);
        return r;
    }
    char type = 0;
    errno = 0;
    const qint64 n = f.peek(&type, 1);
    if (n < 0) {
        r.error = fileerrortext(f.error(), errno);
        return r;
    }
    if (n == 0) {
        r.error = QStringLiteral("Read beyond end of file");
        return r;
    }
    r.kbdtype = std::uint8_t(type) > 2 ? 0 : std::uint8_t(type);
    if (r.kbdtype == 0) {
        if (!readover(f, machine, r.error))
            return r;
        machine.setKbdtype(0);
    } else if (r.kbdtype == 1) {
        if (!readover(f, monitor, r.error))
            return r;
        monitor.setKbdtype(1);
    }
    r.ok = true;
    return r;
}

bool savekbdfile(const QString &path, int kbdtype, const TMachineKbd &machine, const TMonitorKbd &monitor,
                 QString *error)
{
    jy::TSaveResult r;
    if (kbdtype == 0)
        r = jy::savewhole(path, reinterpret_cast<const char *>(machine.bytes.data()), qint64(machine.size));
    else if (kbdtype == 1)
        r = jy::savewhole(path, reinterpret_cast<const char *>(monitor.bytes.data()), qint64(monitor.size));
    else {
        if (error)
            *error = notypeerror;
        return false;
    }
    if (!r && error)
        *error = fileerrortext(r.error, r.err);
    return bool(r);
}

void updkbddta(TesselState &st, std::span<const int, 22> codes)
{
    const int type = st.kbdsettings.kbdtype();
    auto store = [&codes](auto &image, std::uint32_t t) {
        for (int k = 0; k < 22; ++k)
            image.setKeycode(k, std::uint8_t(codes[std::size_t(k)] & 0xFF));
        image.setKbdtype(t);
    };
    if (type == 0)
        store(st.machinekbd, 0);
    else if (type == 1)
        store(st.monitorkbd, 1);
}
