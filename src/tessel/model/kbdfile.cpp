/*
 * Moves keyboard images between key-definition files and TesselState. Loading reads up to 484
 * bytes, picks the image by byte 0 and lays the file over it. Saving refuses a name that is not a
 * regular file, then writes the chosen image whole. updkbddta stores edited key codes into the
 * image that the current settings name.
 */
#include "kbdfile.h"

#include <algorithm>

#include "readfile.h"
#include "savefile.h"

QString kbdfileproblem(const QString &path)
{
    return jy::existsnotregular(path) ? jy::notregulartext(path) : QString();
}

TKbdFileLoad loadkbdfile(const QString &path, TMachineKbd &machine, TMonitorKbd &monitor)
{
    TKbdFileLoad r;
    // Only a regular file is read: a FIFO or a device would hold the program in open().
    const jy::TReadResult in = jy::readregular(path, qint64(std::max(TMachineKbd::size, TMonitorKbd::size)));
    if (in.status == jy::TReadResult::Absent)
        return r;
    // This is set before any error check: a name that is present counts as existing even when the
    // load then fails.
    r.exists = true;
    if (in.status == jy::TReadResult::NotRegular) {
        r.notregular = true;
        r.error = jy::notregulartext(path);
        return r;
    }
    if (!in) {
        r.error = ioerrortext(in.err);
        return r;
    }
    if (in.bytes.isEmpty()) {
        r.error = QStringLiteral("Read beyond end of file");
        return r;
    }
    // A short file replaces only what it holds.
    auto readover = [&in](auto &image) {
        const std::size_t n = std::min(std::size_t(in.bytes.size()), image.bytes.size());
        std::copy_n(reinterpret_cast<const std::uint8_t *>(in.bytes.constData()), n, image.bytes.begin());
    };
    const std::uint8_t type = std::uint8_t(in.bytes[0]);
    // Byte 0 is the low byte of the little-endian type field. Type 2 loads nothing but still
    // returns ok.
    r.kbdtype = type > 2 ? 0 : type;
    if (r.kbdtype == 0) {
        readover(machine);
        // The copy wrote the file's first four bytes over the whole type field; setting the field
        // here leaves it exactly 0 or 1.
        machine.setKbdtype(0);
    } else if (r.kbdtype == 1) {
        readover(monitor);
        monitor.setKbdtype(1);
    }
    r.ok = true;
    return r;
}

bool savekbdfile(const QString &path, int kbdtype, const TMachineKbd &machine, const TMonitorKbd &monitor,
                 QString *error)
{
    // A FIFO, device or folder under the name is left alone rather than replaced.
    if (const QString problem = kbdfileproblem(path); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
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
