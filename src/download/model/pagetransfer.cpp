#include "pagetransfer.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

void TPageTransfer::setMessageText(const QString &text)
{
    shownText = text;
    view.setMessageText(text);
}

void TPageTransfer::setMessage(const QString &text, TColor colour)
{
    setMessageText(text);
    shownColour = colour;
    view.setMessageColor(colour);
}

void TPageTransfer::newmode(int m)
{
    mode = m;
    shownColour = clLime;
    view.setMessageColor(clLime);
    page = 0;
    offset = 0;
}

bool TPageTransfer::geometryUsable(TGeometry &g)
{
    // A settings file may hold any numbers; the page buffer holds one page of 512.
    const int ps = st.settings.pagesize(), pc = st.settings.pagecount();
    if (usable(ps, pc)) {
        g = {ps, pc};
        return true;
    }
    startfailed(QStringLiteral("Select Product"),
                QStringLiteral("Page size %1 and page count %2 cannot be transferred.").arg(ps).arg(pc));
    return false;
}

void TPageTransfer::startfailed(const QString &text, const QString &detail)
{
    if (!running())
        setMessage(text, clRed);
    view.showMessage(text, detail);
}

void TPageTransfer::closeprogfile()
{
    if (!progfile)
        return;
    // An upload's new file that was not completed is dropped, never put in place.
    if (auto *save = qobject_cast<QSaveFile *>(progfile.get()); save && save->isOpen())
        save->cancelWriting();
    progfile.reset();
}

void TPageTransfer::endop()
{
    const bool upload = mode == mUpload && running();
    closeprogfile();
    state = sIdle;
    if (upload && st.firmwarefile == uploadname) {
        // The upload's file never came into being: the one chosen before is chosen again.
        st.firmwarefile = chosenbefore;
        view.setLabel3(chosenbefore.isEmpty() ? QStringLiteral("No Firmware file selected")
                                              : QFileInfo(chosenbefore).fileName());
        view.setLabel4(chosenbefore.isEmpty() ? QString() : TDownloadModel::fileDateText(chosenbefore));
    }
}

void TPageTransfer::failed(const QString &text)
{
    endop();
    mode = mAborted;
    setMessage(text, clRed);
}

void TPageTransfer::filefailed() { filefailed(*progfile, progfile->fileName()); }

void TPageTransfer::filefailed(const QFileDevice &file, const QString &name)
{
    // Reported once: the transfer stops, so the next tick does not meet it again.
    const TIoError e = ioError(file, name);
    failed(e.text);
    view.showMessage(e.text, e.detail);
}

bool TPageTransfer::portUsable()
{
    // An open port whose last write failed, or one being chosen again, sends
    // nothing: an operation on it would run through its steps without traffic.
    if (port.IsOpen() && link.portready)
        return true;
    startfailed(QStringLiteral("Serial Port not open"), {});
    return false;
}

void TPageTransfer::begin(std::unique_ptr<QFileDevice> file, const TGeometry &g, int m, int s)
{
    if (running())
        endop();
    progfile = std::move(file);
    xpagesize = g.pagesize;
    xpagecount = g.pagecount;
    ++opid;
    fresh = true;
    newmode(m);
    state = s;
}

void TPageTransfer::commsfailed()
{
    link.replywait = 0;   // nothing went out, so no answer can come
    awaiting = false;
    if (running())
        failed(QStringLiteral("Abort No Coms"));
    closeprogfile();
}

void TPageTransfer::downloadkClick()
{
    if (!portUsable())
        return;
    TGeometry g;
    if (!geometryUsable(g))
        return;
    auto file = std::make_unique<QFile>(st.firmwarefile);
    // Unbuffered, so that a failed read is seen at the page that failed.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return startfailed(ioError(*file, file->fileName()));
    const QString folder = QFileInfo(file->fileName()).absolutePath() + QLatin1Char('/');
    begin(std::move(file), g, mDownload, sStart);
    view.setPanel4Color(clLime);
    view.clearTrace();
    setMessageText(QStringLiteral("Download program"));
    st.settings.setCurdir(folder);
}

void TPageTransfer::UploadClick()
{
    if (!portUsable())
        return;
    // The status names the upload while its dialog is open, unless another
    // operation runs on; a cancelled dialog brings the status back.
    const bool idle = !running();
    const QString textBefore = shownText;
    const TColor colourBefore = shownColour;
    if (idle)
        setMessageText(QStringLiteral("Upload program"));
    TFileDialogRequest req;
    req.title = QStringLiteral("Save Program from device");
    req.initialDir = st.settings.curdir();
    req.fileName = st.savename;
    req.filter = firmwareFilter;
    QString name = view.saveFileDialog(req);
    if (name.isEmpty()) {
        if (idle)
            setMessage(textBefore, colourBefore);
        return;
    }
    TGeometry g;
    if (!geometryUsable(g))
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bin");
    st.savename = name;
    // The pages go into a new file; the chosen one is replaced only when all are in.
    auto file = std::make_unique<QSaveFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return startfailed(ioError(*file, name));
    const QFileInfo fi(name);
    begin(std::move(file), g, mUpload, sRead);
    chosenbefore = st.firmwarefile;
    uploadname = name;
    st.settings.setCurdir(fi.absolutePath() + QLatin1Char('/'));
    st.firmwarefile = name;
    view.setLabel3(fi.fileName());
    view.setLabel4(TDownloadModel::fileDateText(name));
    view.clearTrace();
    setMessageText(QStringLiteral("Upload program"));
}

void TPageTransfer::VerifyClick()
{
    if (!portUsable())
        return;
    TGeometry g;
    if (!geometryUsable(g))
        return;
    auto file = std::make_unique<QFile>(st.firmwarefile);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return startfailed(ioError(*file, file->fileName()));
    const QString folder = QFileInfo(file->fileName()).absolutePath() + QLatin1Char('/');
    begin(std::move(file), g, mVerify, sRead);
    view.clearTrace();
    setMessageText(QStringLiteral("verify program"));
    st.settings.setCurdir(folder);
}

void TPageTransfer::stopkClick()
{
    view.setPanel4Color(clLime);
    const bool wasrunning = running();
    if (wasrunning)
        endop();
    mode = mNone;
    state = sIdle;
    closeprogfile();
    if (wasrunning)
        setMessage(QStringLiteral("Stopped"), clStopped);
}

bool TPageTransfer::send(std::initializer_list<std::uint8_t> bytes)
{
    if (link.portready)
        link.sendframe(bytes);
    if (link.portready) {
        awaiting = true;
        requestop = opid;
        return true;
    }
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
            const bool mine = awaiting && requestop == opid && running();
            awaiting = false;
            // A request of an operation that was stopped has no one to report to.
            if (mine)
                failed(QStringLiteral("Abort No Coms"));
        }
        return;
    }
    if (!running())
        return;

    if (fresh) {
        // Nothing of an earlier operation, nor stray bytes, is read as an answer to this one.
        fresh = false;
        port.PurgeRead();
        link.rxout = link.rxin;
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
        setMessageText(QStringLiteral("Finished"));
        link.replywait = 0;   // the loader does not answer the end command
        awaiting = false;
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

bool TPageTransfer::finishupload()
{
    auto *save = static_cast<QSaveFile *>(progfile.get());
    // Bytes of the old file beyond the image stay.
    const qint64 image = qint64(pagecount()) * pagesize();
    QFile old(uploadname);
    if (old.exists() && old.size() > image) {
        if (!old.open(QIODevice::ReadOnly) || !old.seek(image)) {
            filefailed(old, uploadname);
            return false;
        }
        const QByteArray tail = old.readAll();
        if (old.error() != QFileDevice::NoError) {
            filefailed(old, uploadname);
            return false;
        }
        if (!save->seek(image) || save->write(tail) != tail.size()) {
            filefailed();
            return false;
        }
    }
    if (!save->commit()) {
        filefailed();
        return false;
    }
    progfile.reset();
    return true;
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
            if (mode == mUpload && !finishupload())
                return;
            state = sIdle;
            page = 0;
            closeprogfile();
            if (mode == mUpload)
                view.setLabel4(TDownloadModel::fileDateText(uploadname));
            setMessage(mode == mVerify ? QStringLiteral("File verified") : QStringLiteral("File saved"), clLime);
            mode = mNone;
            return;
        }
    }
    sendaddress(0x03, page * pagesize() + offset);
}

void TPageTransfer::parseinput()
{
    // Only the running operation's own request is answered; a late answer to a
    // stopped one is traced and nothing more.
    const bool answer = awaiting && requestop == opid && running();
    const bool stale = awaiting && !answer;
    awaiting = false;
    if (stale)
        return;

    const auto &f = link.rxframe;
    const int n = f[0] & 0x0F;
    const bool group1 = (f[0] >> 4) == 1;
    if (group1 && f[1] == statusClass) {
        view.setPanel4Color(clYellow);
        return;   // the device's signal; a read is asked for again
    }
    // Frames that answer nothing (the end command's, say) change nothing.
    if (!answer)
        return;
    const bool readdata = group1 && f[1] == cmdClass && f[2] == 0x03 && n >= 11;
    if (readdata) {
        // 03, address high and low, 8 bytes.
        const int e = (f[3] * 256 + f[4]) - page * pagesize();
        if (e >= 0 && e < pagesize()) {
            const int take = std::min(8, pagesize() - e);
            std::copy_n(f.begin() + 5, take, pagebuf.begin() + e);
        }
        offset = e + 8;
        return;
    }
    const bool other = !group1 || (f[1] != ackClass && f[1] != cmdClass);
    if (state == sRead) {
        // A device that does not give its memory would be asked for the same bytes without end.
        failed(QStringLiteral("Set Serial A to Input"));
        return;
    }
    if (other)
        setMessageText(QStringLiteral("Set Serial A to Input"));
}

qint64 TPageTransfer::readpage(std::uint8_t *buf)
{
    offset = 0;
    ioerror = false;
    const int ps = pagesize();
    if (!fileopen() || !progfile->seek(qint64(page) * ps)) {
        ioerror = true;
        return -1;
    }
    const qint64 got = progfile->read(reinterpret_cast<char *>(buf), ps);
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
    return fileopen() && progfile->seek(qint64(page) * ps)
           && progfile->write(reinterpret_cast<const char *>(pagebuf.data()), ps) == ps;
}

bool TPageTransfer::verifyblock()
{
    std::array<std::uint8_t, maxpagesize> buf{};
    const qint64 got = readpage(buf.data());
    return got == pagesize() && std::equal(buf.begin(), buf.begin() + got, pagebuf.begin());
}
