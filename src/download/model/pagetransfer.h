#pragma once
// The firmware page transfer: send an image page by page, read a device back
// into a file, verify a device against a file. One command is outstanding at a
// time; a 20 ms tick takes the next step once the answer has come.

#include <array>
#include <cstdint>
#include <memory>

#include <QFileDevice>
#include <QTimer>

#include "downloadstate.h"
#include "downloadview.h"
#include "framelink.h"
#include "imagerules.h"
#include "ioerror.h"
#include "products.h"

class TPageTransfer {
public:
    // States and modes of the transfer.
    enum : int { sIdle = 0, sRead = 1, sStart = 10, sLoad = 11, sProgram = 12, sEnd = 13 };
    enum : int { mNone = 0, mUpload = 1, mDownload = 2, mVerify = 3, mAborted = 5 };
    static constexpr int tickMs = 20;
    static constexpr std::uint8_t cmdClass = 0xB0;
    static constexpr std::uint8_t ackClass = 0x01;
    static constexpr std::uint8_t statusClass = 203;

    TPageTransfer(TDownloadState &state, TDownloadView &view, jy::TSerialPort &port);
    TPageTransfer(const TPageTransfer &) = delete;
    TPageTransfer &operator=(const TPageTransfer &) = delete;

    TFrameLink link;
    int state = sIdle;
    int mode = mNone;
    int page = 0;
    int offset = 0;
    std::array<std::uint8_t, maxpagesize> pagebuf{};
    // The file of the running operation: the image read by a send or verify, or
    // the new file an upload writes, which replaces its target and becomes the
    // chosen firmware file only when all pages are in.
    std::unique_ptr<QFileDevice> progfile;
    QString progname;   // its name, for the reports
    bool fileopen() const { return progfile && progfile->isOpen(); }

    // Each confirmed start is a new operation; an answer is taken only by the
    // operation whose request it answers.
    int opid = 0;
    int requestop = 0;      // operation of the request last sent
    bool awaiting = false;  // that request is not answered yet

    // The 20 ms timer; the window enables it from its creation to its close. It
    // rests while no operation runs and no answer is awaited, once the labels
    // show the state that rest keeps.
    void startTimer()
    {
        enabled = true;
        timer.start();
    }
    void stopTimer()
    {
        enabled = false;
        timer.stop();
    }
    bool timerEnabled() const { return enabled; }
    bool timerActive() const { return timer.isActive(); }
    // Something the tick shows or steps has changed: it runs again (when enabled).
    void wake()
    {
        if (enabled && !timer.isActive())
            timer.start();
    }

    void downloadkClick();
    void UploadClick();
    void VerifyClick();
    void stopkClick();
    // The port failed (a write raised, the device went away): a running
    // operation ends in red with its file closed.
    void commsfailed();
    bool running() const { return state != sIdle; }
    void newmode(int m);
    void Timer1Timer();
    void parseinput();

    bool readblock();
    bool saveblock();
    bool verifyblock();

    // The geometry of the running operation, taken when it starts, so that a
    // product chosen meanwhile does not change it; when idle, the settings' own
    // (the last usable one if they hold numbers no transfer can use).
    int pagesize() const { return running() || !settingsUsable() ? xpagesize : st.settings.pagesize(); }
    int pagecount() const { return running() || !settingsUsable() ? xpagecount : st.settings.pagecount(); }
    static bool usable(int pagesize, int pagecount) { return transferable(pagesize, pagecount); }

    static constexpr TColor clStopped = 0xC0C0C0;   // clSilver: ended by the user
    // Answers for another address than the one read, in a row, that end a read-back.
    static constexpr int maxstrayreads = 3;

private:
    struct TGeometry {
        int pagesize = 0, pagecount = 0;
    };
    bool geometryUsable(TGeometry &g);
    bool settingsUsable() const { return usable(st.settings.pagesize(), st.settings.pagecount()); }
    bool portUsable();
    // A start that did not happen: the box, and the reason in red unless another
    // operation runs on, whose status stays.
    void startfailed(const QString &text, const QString &detail);
    void startfailed(const TIoError &e) { startfailed(e.text, e.detail); }
    // The confirmed start: the running operation (if any) ends here, the new one
    // takes its file and geometry and begins with an empty receive buffer.
    void begin(std::unique_ptr<QFileDevice> file, const QString &name, const TGeometry &g, int m, int s);
    // Send and Verify: the chosen firmware file, opened for reading, starts mode m
    // in state s; false (and reported) when it cannot.
    bool beginchosen(int m, int s);
    // The running operation ends without its result: its file is closed and an
    // upload's new file dropped.
    void endop();
    void readstep();
    void takeread(const std::array<std::uint8_t, TFrameLink::maxframe> &f);
    bool finishupload();
    // false when the frame could not be written; the operation has then ended.
    bool send(std::initializer_list<std::uint8_t> bytes);
    bool sendaddress(std::uint8_t sub, int address);
    void closeprogfile();
    // Reads page `page` of the file into buf; -1 (and ioerror) when the file failed.
    qint64 readpage(std::uint8_t *buf);
    void filefailed();   // the transfer file
    void filefailed(const QFileDevice &file, const QString &name);
    void failed(const QString &text);
    void setMessage(const QString &text, TColor colour);
    void setMessageText(const QString &text);

    TDownloadState &st;
    TDownloadView &view;
    jy::TSerialPort &port;
    QTimer timer;
    bool ioerror = false;   // the page I/O of this tick failed
    bool fresh = false;     // the operation has sent nothing yet
    bool enabled = false;   // the window's timer is on
    int asked = 0;          // address of the read last sent
    int strayreads = 0;     // answers in a row for another address
    int xpagesize = 128, xpagecount = 120;
    QString shownText;      // uMessage as last set here
    TColor shownColour = clLime;
    QString uploadname;     // the file an upload replaces
};
