#include "pagetransfer.h"

#include <algorithm>

#include <QFileInfo>

#include "downloadmodel.h"

TPageTransfer::TPageTransfer(TDownloadState &state, TDownloadView &view, jy::TSerialPort &port)
    : link(port,
           [this] {
               TFrameLink::Params p;
               p.replyTicks = 20;
               // Every valid frame is looked at and traced, the rejected ones too.
               p.accepts = [](const std::uint8_t *) { return true; };
               p.onAccepted = [this] { parseinput(); };
               p.traceAccepted = true;
               p.traceOther = true;
               p.onTraceLine = [this](const QString &line) { this->view.traceLine(line); };
               p.onWriteResult = [this](TFrameLink::WriteResult r) {
                   this->view.setLabel1Color(r == TFrameLink::WriteResult::Raised ? clRed : clLime);
               };
               return p;
           }()),
      st(state), view(view), port(port)
{
    pagebuf.fill(0xFF);
    port.OnRxChar = [this](int count) { link.SerialRxChar(count); };
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(tickMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { Timer1Timer(); });
}

void TPageTransfer::setMessage(const QString &text, TColor colour)
{
    view.setMessageText(text);
    view.setMessageColor(colour);
}

void TPageTransfer::newmode(int m)
{
    mode = m;
    view.setMessageColor(clLime);
    page = 0;
    offset = 0;
}

bool TPageTransfer::geometryUsable()
{
    // A settings file may hold any numbers; the page buffer holds one page of 512.
    const int ps = st.settings.pagesize(), pc = st.settings.pagecount();
    if (usable(ps, pc)) {
        xpagesize = ps;
        xpagecount = pc;
        return true;
    }
    view.showMessage(QStringLiteral("Select Product"),
                     QStringLiteral("Page size %1 and page count %2 cannot be transferred.").arg(ps).arg(pc));
    return false;
}

bool TPageTransfer::openprogfile(QIODevice::OpenMode how)
{
    closeprogfile();
    progfile.setFileName(st.firmwarefile.left(255));
    // Unbuffered, so that a failed write is seen at the page that failed.
    if (progfile.open(how | QIODevice::Unbuffered))
        return true;
    const TIoError e = ioError(progfile, progfile.fileName());
    view.showMessage(e.text, e.detail);
    return false;
}

void TPageTransfer::closeprogfile()
{
    if (progfile.isOpen())
        progfile.close();
}

void TPageTransfer::filefailed()
{
    // Reported once: the transfer stops, so the next tick does not meet it again.
    const TIoError e = ioError(progfile, progfile.fileName());
    closeprogfile();
    state = sIdle;
    mode = mNone;
    view.showMessage(e.text, e.detail);
}

bool TPageTransfer::portUsable()
{
    // An open port whose last write failed, or one being chosen again, sends
    // nothing: an operation on it would run through its steps without traffic.
    if (port.IsOpen() && link.portready)
        return true;
    view.showMessage(QStringLiteral("Serial Port not open"), {});
    return false;
}

void TPageTransfer::stopRunning()
{
    if (running())
        stopkClick();
}

void TPageTransfer::commsfailed()
{
    link.replywait = 0;   // nothing went out, so no answer can come
    closeprogfile();
    if (!running())
        return;
    mode = mAborted;
    state = sIdle;
    setMessage(QStringLiteral("Abort No Coms"), clRed);
}

void TPageTransfer::downloadkClick()
{
    if (!portUsable())
        return;
    stopRunning();
    if (!geometryUsable())
        return;
    view.setPanel4Color(clLime);
    view.clearTrace();
    view.setMessageText(QStringLiteral("Download program"));
    if (!openprogfile(QIODevice::ReadOnly))
        return;
    st.settings.setCurdir(QFileInfo(progfile.fileName()).absolutePath() + QLatin1Char('/'));
    newmode(mDownload);
    state = sStart;
}

void TPageTransfer::UploadClick()
{
    if (!portUsable())
        return;
    stopRunning();
    view.clearTrace();
    view.setMessageText(QStringLiteral("Upload program"));
    TFileDialogRequest req;
    req.title = QStringLiteral("Save Program from device");
    req.initialDir = st.settings.curdir();
    req.fileName = st.savename;
    req.filter = firmwareFilter;
    QString name = view.saveFileDialog(req);
    if (name.isEmpty())
        return;
    if (!geometryUsable())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bin");
    st.savename = name;
    const QFileInfo fi(name);
    st.settings.setCurdir(fi.absolutePath() + QLatin1Char('/'));
    st.firmwarefile = name;
    view.setLabel3(fi.fileName());
    const bool existed = fi.exists();
    if (!openprogfile(QIODevice::ReadWrite))
        return;
    if (!existed) {
        const QByteArray blank(qsizetype(pagecount()) * pagesize(), char(0xFF));
        if (progfile.write(blank) != blank.size()) {
            const TIoError e = ioError(progfile, progfile.fileName());
            closeprogfile();
            view.showMessage(e.text, e.detail);
            return;
        }
    }
    view.setLabel4(TDownloadModel::fileDateText(name));
    newmode(mUpload);
    state = sRead;
}

void TPageTransfer::VerifyClick()
{
    if (!portUsable())
        return;
    stopRunning();
    view.clearTrace();
    view.setMessageText(QStringLiteral("verify program"));
    if (!geometryUsable())
        return;
    // With no file chosen the folder stays; the open below reports the error.
    if (!st.firmwarefile.isEmpty())
        st.settings.setCurdir(QFileInfo(st.firmwarefile).absolutePath() + QLatin1Char('/'));
    if (!openprogfile(QIODevice::ReadOnly))
        return;
    newmode(mVerify);
    state = sRead;
}

void TPageTransfer::stopkClick()
{
    view.setPanel4Color(clLime);
    mode = mNone;
    state = sIdle;
    closeprogfile();
}

bool TPageTransfer::send(std::initializer_list<std::uint8_t> bytes)
{
    if (link.portready)
        link.sendframe(bytes);
    if (link.portready)
        return true;
    commsfailed();
    return false;
}

bool TPageTransfer::sendaddress(std::uint8_t sub, int address)
{
    return send({0x03, cmdClass, sub, std::uint8_t(address >> 8), std::uint8_t(address)});
}

void TPageTransfer::Timer1Timer()
{
    view.setLabel1(QStringLiteral("CM: %1").arg(state));
    view.setLabel2(QStringLiteral("Page: %1").arg(page));
    view.setBarPosition(page);

    if (link.replywait > 0) {
        if (--link.replywait == 0) {
            closeprogfile();
            mode = mAborted;
            state = sIdle;
            setMessage(QStringLiteral("Abort No Coms"), clRed);
        }
        return;
    }

    switch (state) {
    case sStart:
        if (!send({0x01, cmdClass, 0x00}))
            return;
        page = 0;
        if (!readblock() && ioerror)
            return filefailed();
        state = sLoad;
        break;
    case sLoad: {
        // A read answer arriving now may have moved offset anywhere; bytes
        // outside the page go out as FF.
        auto d = [this](int k) {
            const int i = offset + k;
            return i >= 0 && i < pagesize() ? pagebuf[std::size_t(i)] : std::uint8_t(0xFF);
        };
        if (!send({0x0A, cmdClass, 0x01, std::uint8_t(offset), d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7)}))
            return;
        offset += 8;
        if (offset >= pagesize())
            state = sProgram;
        break;
    }
    case sProgram:
        if (!sendaddress(0x02, page * pagesize()))
            return;
        ++page;
        if (page >= pagecount()) {
            state = sEnd;
        } else {
            if (!readblock() && ioerror)
                return filefailed();
            state = sLoad;
        }
        break;
    case sEnd:
        if (!send({0x01, cmdClass, 0x04}))
            return;
        view.setPanel4Color(clLime);
        view.setMessageText(QStringLiteral("Finished"));
        link.replywait = 0;   // the loader does not answer the end command
        state = sIdle;
        closeprogfile();
        break;
    case sRead:
        readstep();
        break;
    default:
        break;
    }
}

void TPageTransfer::readstep()
{
    // An answer for another address may move offset past the page; the page is
    // then complete rather than read on without end.
    if (offset >= pagesize()) {
        offset = 0;
        if (mode == mUpload) {
            if (!saveblock())
                return filefailed();
        } else if (mode == mVerify) {
            if (!verifyblock()) {
                if (ioerror)
                    return filefailed();
                setMessage(QStringLiteral("Verify Error"), clRed);
                state = sIdle;
                page = 0;
                closeprogfile();
                return;
            }
        }
        ++page;
        if (page >= pagecount()) {
            state = sIdle;
            page = 0;
            closeprogfile();
            setMessage(mode == mVerify ? QStringLiteral("File verified") : QStringLiteral("File saved"), clLime);
            mode = mNone;
            return;
        }
    }
    sendaddress(0x03, page * pagesize() + offset);
}

void TPageTransfer::parseinput()
{
    const auto &f = link.rxframe;
    const int n = f[0] & 0x0F;
    if ((f[0] >> 4) != 1) {
        view.setMessageText(QStringLiteral("Set Serial A to Input"));
        return;
    }
    switch (f[1]) {
    case ackClass:
        break;
    case cmdClass:
        // Read data: 03, address high and low, 8 bytes. Shorter frames carry no page data.
        if (f[2] == 0x03 && n >= 11) {
            const int e = (f[3] * 256 + f[4]) - page * pagesize();
            if (e >= 0 && e < pagesize()) {
                const int take = std::min(8, pagesize() - e);
                std::copy_n(f.begin() + 5, take, pagebuf.begin() + e);
            }
            offset = e + 8;
        }
        break;
    case statusClass:
        view.setPanel4Color(clYellow);
        break;
    default:
        view.setMessageText(QStringLiteral("Set Serial A to Input"));
        break;
    }
}

qint64 TPageTransfer::readpage(std::uint8_t *buf)
{
    offset = 0;
    ioerror = false;
    const int ps = pagesize();
    if (!progfile.isOpen() || !progfile.seek(qint64(page) * ps)) {
        ioerror = true;
        return -1;
    }
    const qint64 got = progfile.read(reinterpret_cast<char *>(buf), ps);
    ioerror = got < 0;
    return got;
}

bool TPageTransfer::readblock()
{
    const qint64 got = readpage(pagebuf.data());
    if (got < 0)
        return false;
    // Past the end of a short file the page is erased flash: FF.
    std::fill(pagebuf.begin() + got, pagebuf.begin() + pagesize(), std::uint8_t(0xFF));
    return got == pagesize();
}

bool TPageTransfer::saveblock()
{
    offset = 0;
    const int ps = pagesize();
    return progfile.isOpen() && progfile.seek(qint64(page) * ps)
           && progfile.write(reinterpret_cast<const char *>(pagebuf.data()), ps) == ps;
}

bool TPageTransfer::verifyblock()
{
    std::array<std::uint8_t, maxpagesize> buf{};
    const qint64 got = readpage(buf.data());
    return got == pagesize() && std::equal(buf.begin(), buf.begin() + got, pagebuf.begin());
}
