#include "pagetransfer.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "downloadmodel.h"
#include "readfile.h"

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
    closeprogfile();
    state = sIdle;
    wake();
}

void TPageTransfer::failed(const QString &text)
{
    endop();
    mode = mAborted;
    setMessage(text, clRed);
}

void TPageTransfer::filefailed() { filefailed(*progfile, progname); }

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

void TPageTransfer::begin(std::unique_ptr<QFileDevice> file, const QString &name, const TGeometry &g, int m, int s)
{
    if (running())
        endop();
    progfile = std::move(file);
    progname = name;
    xpagesize = g.pagesize;
    xpagecount = g.pagecount;
    ++opid;
    fresh = true;
    strayreads = 0;
    newmode(m);
    state = s;
    wake();
}

bool TPageTransfer::beginchosen(int m, int s)
{
    if (!portUsable())
        return false;
    TGeometry g;
    if (!geometryUsable(g))
        return false;
    const QString name = st.firmwarefile;
    // Through the regular-file reader: a FIFO would hold the window in its open until
    // something wrote to it, and a device would be read as if it were firmware.
    jy::TOpenResult opened = jy::openregular(name);
    if (!opened) {
        startfailed(ioError(opened, name));
        return false;
    }
    auto file = std::make_unique<QFile>();
    // Unbuffered, so that a failed read is seen at the page that failed.
    if (!file->open(opened.fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        startfailed(ioError(*file, name));
        return false;
    }
    opened.fd = -1;   // the file closes it now
    begin(std::move(file), name, g, m, s);
    view.clearTrace();
    st.settings.setCurdir(QFileInfo(name).absolutePath() + QLatin1Char('/'));
    return true;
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
    if (!beginchosen(mDownload, sStart))
        return;
    view.setPanel4Color(clLime);
    setMessageText(QStringLiteral("Download program"));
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
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bin");
    // A name the settings cannot hold whole is refused before any file is opened.
    if (!pathFits(name))
        return startfailed(longNameError(name));
    TGeometry g;
    if (!geometryUsable(g))
        return;
    st.savename = name;
    // The pages go into a new file; it replaces the target, and becomes the chosen
    // firmware file, only when all are in. Until then Send and Verify use the one
    // chosen before.
    auto file = std::make_unique<QSaveFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return startfailed(ioError(*file, name));
    begin(std::move(file), name, g, mUpload, sRead);
    uploadname = name;
    st.settings.setCurdir(QFileInfo(name).absolutePath() + QLatin1Char('/'));
    view.clearTrace();
    setMessageText(QStringLiteral("Upload program"));
}

void TPageTransfer::VerifyClick()
{
    if (beginchosen(mVerify, sRead))
        setMessageText(QStringLiteral("verify program"));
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
    wake();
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
    if (!running()) {
        // Nothing to step and nothing awaited: the labels show what rest keeps.
        timer.stop();
        return;
    }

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
        const std::uint8_t *d = pagebuf.data() + offset;
        if (!send({0x0A, cmdClass, 0x01, std::uint8_t(offset), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}))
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
        if (!save->seek(image)) {
            filefailed();
            return false;
        }
        // A piece at a time: the old file may be of any size, memory stays bounded.
        for (;;) {
            const QByteArray piece = old.read(qint64(1) << 16);
            if (old.error() != QFileDevice::NoError) {
                filefailed(old, uploadname);
                return false;
            }
            if (piece.isEmpty())
                break;
            if (save->write(piece) != piece.size()) {
                filefailed();
                return false;
            }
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
    // Answers move offset only by the 8 bytes read, so a complete page holds
    // nothing but the device's bytes of that page.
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
            if (mode == mUpload) {
                // Only now is the read-back the chosen firmware file.
                st.firmwarefile = uploadname;
                view.setLabel3(QFileInfo(uploadname).fileName());
                view.setLabel4(TDownloadModel::fileDateText(uploadname));
            }
            setMessage(mode == mVerify ? QStringLiteral("File verified") : QStringLiteral("File saved"), clLime);
            mode = mNone;
            return;
        }
    }
    asked = page * pagesize() + offset;
    sendaddress(0x03, asked);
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
    if (state == sRead) {
        if (group1 && f[1] == cmdClass && f[2] == 0x03 && n >= 11)
            return takeread(f);
        // A device that does not give its memory would be asked for the same bytes without end.
        failed(QStringLiteral("Set Serial A to Input"));
        return;
    }
    // A send goes on only when the loader has acknowledged: any other answer means
    // that the command was not carried out, and "Finished" would be a lie.
    if (!group1 || f[1] != ackClass)
        failed(QStringLiteral("Set Serial A to Input"));
}

void TPageTransfer::takeread(const std::array<std::uint8_t, TFrameLink::maxframe> &f)
{
    // Only the bytes of the address read count. A device that answers for others
    // (pages of another size, an address off by some bytes) is not the product
    // chosen; the read is asked again a few times before it ends in red.
    const int answered = f[3] * 256 + f[4];
    if (answered == (asked & 0xFFFF)) {
        strayreads = 0;
        std::copy_n(f.begin() + 5, 8, pagebuf.begin() + offset);
        offset += 8;
        return;
    }
    if (++strayreads < maxstrayreads)
        return;
    auto hex4 = [](int a) { return QStringLiteral("%1").arg(a & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); };
    const QString text = QStringLiteral("Address Error");
    failed(text);
    view.showMessage(text, QStringLiteral("Address %1 was read; the device answered for address %2. "
                                          "Check the product chosen: the device's page size may be another.")
                               .arg(hex4(asked), hex4(answered)));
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
