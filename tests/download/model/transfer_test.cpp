/*
 * Drives TPageTransfer's download, upload and verify of a device's memory against TFwLoaderSim,
 * through the real serial class, with a TRecordingView standing for the window. A tick calls
 * Timer1Timer. While link.replywait is above zero, the fixture runs the event loop until the
 * simulator's answer has been taken in, so a transfer runs as fast as the device answers. The
 * tests then compare the simulator's frame log and memory, and the view's status text, colours and
 * boxes, with what state, mode and page must have done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "fwloadersim.h"
#include "pagetransfer.h"
#include "recordingview.h"
#include "testfiles.h"

namespace {




// The real serial class on the slave of a simulated loader, as port 9.
struct TransferFixture : ::testing::Test {
    // Declaration order matters. The folder exists before the state takes its path, and the port
    // comes before the transfer that refers to it, so the transfer is destroyed first.
    QTemporaryDir dir;
    TFwLoaderSim sim;
    jy::TSerialPort port;
    TDownloadState state{dir.path()};
    TRecordingView view;
    std::unique_ptr<TPageTransfer> t;
    // The longest wait for one answer inside tick. A test that expects no answer lowers it so that
    // each of its ticks does not wait two seconds.
    int answerMs = 2000;

    void SetUp() override
    {
        ASSERT_TRUE(sim.isOpen());
        // Maps port number 9 to the simulator's slave device, so Open(9) reaches the simulator.
        qputenv("JY_COM9", QFile::encodeName(sim.slavePath()));
        ASSERT_TRUE(port.Open(9)) << port.LastError().toStdString();
        t = std::make_unique<TPageTransfer>(state, view, port);
        // The link is marked ready by hand. The port test changes this flag to check refusals.
        t->link.portready = true;
    }
    void TearDown() override { qunsetenv("JY_COM9"); }

    void geometry(int pagesize, int pagecount)
    {
        state.settings.setPagesize(pagesize);
        state.settings.setPagecount(pagecount);
    }
    // The first n bytes of the simulated memory, as a byte array to compare with images.
    QByteArray memory(int n) const { return QByteArray(reinterpret_cast<const char *>(sim.memory.data()), n); }
    void setMemory(const QByteArray &b) { std::copy(b.begin(), b.end(), sim.memory.begin()); }

    // Runs the event loop until pred holds, at most ms.
    template <class Pred> bool waitFor(Pred pred, int ms)
    {
        bool late = false;
        QTimer guard;
        guard.setSingleShot(true);
        // The single-shot guard only sets late. WaitForMoreEvents blocks until some event arrives,
        // serial data or the guard's timeout, so the loop does not spin.
        QObject::connect(&guard, &QTimer::timeout, [&] { late = true; });
        guard.start(ms);
        while (!pred() && !late)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The result is pred itself, so a condition reached just as the guard fires still counts.
        return pred();
    }
    // One tick; while an answer is awaited it is waited for (at most answerMs), as
    // the ticks of a real 20 ms timer leave the device its time.
    void tick()
    {
        t->Timer1Timer();
        // A zero replywait after the tick means nothing is awaited, and the next tick follows at
        // once.
        if (t->link.replywait > 0)
            waitFor([&] { return t->link.replywait == 0; }, answerMs);
    }
    int runUntilIdle(int maxTicks = 20000)
    {
        int n = 0;
        // maxTicks bounds a transfer that never gets back to sIdle. The number of ticks run is
        // returned.
        while (t->state != TPageTransfer::sIdle && n < maxTicks) {
            tick();
            ++n;
        }
        return n;
    }
};

TEST_F(TransferFixture, Download120PagesOf256)
{
    geometry(256, 120);
    // 30720 = 256 × 120 bytes, the whole memory of this geometry. Seed 1 makes the image
    // repeatable.
    const QByteArray image = randomBytes(30720, 1);
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, image);
    // The panel is yellow beforehand, so a lime panel after the click shows that the click resets
    // it.
    view.panel4 = clYellow;

    t->downloadkClick();
    EXPECT_EQ(view.message, "Download program");
    EXPECT_EQ(view.messageColor, clLime);
    EXPECT_EQ(view.panel4, clLime);
    // The click makes the firmware file's folder the current one.
    EXPECT_EQ(state.settings.curdir(), dir.path() + "/");
    runUntilIdle();
    waitFor([&] { return sim.ended; }, 2000);   // the end command is not answered

    // 3962 = 1 start + 120 pages × (32 loads of 8 bytes + 1 program) + 1 end.
    EXPECT_EQ(sim.frames, 3962);
    EXPECT_TRUE(sim.faults.isEmpty()) << sim.faults.join('\n').toStdString();
    EXPECT_TRUE(sim.ended);
    EXPECT_EQ(memory(30720), image);
    // The byte just after the image must still read 0xFF.
    EXPECT_EQ(memory(30721).back(), char(0xFF));
    EXPECT_EQ(view.message, "Finished");
    EXPECT_EQ(t->mode, TPageTransfer::mDownload);
    EXPECT_EQ(view.label1Color, clLime);
    // Every frame sent and every answer traced; the end command is not answered.
    ASSERT_EQ(view.trace.size(), 3962 + 3961);
    // Sent frames and answers alternate, so the first line is the start frame, the second its
    // answer, and the last the end frame.
    EXPECT_EQ(view.trace.first(), " 01 B0 00 B1");
    EXPECT_EQ(view.trace.last(), " 01 B0 04 B5");
    EXPECT_EQ(view.trace[1], " 10 01 11");
}

TEST_F(TransferFixture, Download512BytePagesSendsOffsetsTwicePerPage)
{
    geometry(512, 64);
    const QByteArray image = randomBytes(32768, 2);
    state.firmwarefile = dir.filePath("gorsa.bin");
    writeFile(state.firmwarefile, image);
    t->downloadkClick();
    runUntilIdle();
    waitFor([&] { return sim.ended; }, 2000);

    // Each 512-byte page takes 64 loads of 8 bytes plus one program frame, so 1 + 64 × 65 + 1 =
    // 4162 frames.
    EXPECT_EQ(sim.frames, 1 + 64 * 65 + 1);
    EXPECT_TRUE(sim.faults.isEmpty()) << sim.faults.join('\n').toStdString();
    EXPECT_EQ(memory(32768), image);
    // log[0] is the start frame, and page p's loads begin at index 1 + 65 × p.
    int i = 1;
    for (int p = 0; p < 64; ++p) {
        for (int k = 0; k < 64; ++k, ++i) {
            ASSERT_EQ(std::uint8_t(sim.log[i][1]), 0xB0);
            ASSERT_EQ(std::uint8_t(sim.log[i][2]), 0x01);
            // The offset byte is k × 8 cut to 8 bits. It runs 0 to 248 and starts again at 0 when
            // k = 32, so each offset appears twice per page.
            ASSERT_EQ(std::uint8_t(sim.log[i][3]), (k * 8) & 0xFF) << "page " << p << " load " << k;
        }
        const QByteArray prog = sim.log[i++];
        ASSERT_EQ(prog.left(3), QByteArray::fromHex("03B002"));
        // The program frame carries the page's byte address, p × 512, in two bytes, high byte
        // first.
        ASSERT_EQ(std::uint8_t(prog[3]) * 256 + std::uint8_t(prog[4]), p * 512);
    }
    // Index 64 × 65 = 4160 is the last page's program frame, and 63 × 512 = 0x7E00 is its address.
    EXPECT_EQ(sim.log[64 * 65].toHex().toUpper(), "03B0027E0033");
}

TEST_F(TransferFixture, ShortImageSendsFFForTheMissingBytes)
{
    geometry(128, 120);
    // Memory is zeroed first, so any 0xFF after the image can only come from the frames sent.
    sim.memory.fill(0x00);
    const QByteArray image = randomBytes(1000, 3);
    state.firmwarefile = dir.filePath("short.bin");
    writeFile(state.firmwarefile, image);
    t->downloadkClick();
    runUntilIdle();
    EXPECT_EQ(view.message, "Finished");
    // 1000 image bytes, then 15360 − 1000 = 14360 bytes of 0xFF up to the end of the 128 × 120
    // memory.
    EXPECT_EQ(memory(15360), image + QByteArray(15360 - 1000, char(0xFF)));
}

TEST_F(TransferFixture, UploadIntoANewFile)
{
    geometry(128, 120);
    const QByteArray device = randomBytes(15360, 4);
    setMemory(device);
    // The last save name is offered as the dialog's file name.
    state.savename = "last.bin";
    view.onSave = [&](const TFileDialogRequest &r) {
        EXPECT_EQ(r.title, "Save Program from device");
        EXPECT_EQ(r.fileName, "last.bin");
        EXPECT_EQ(r.initialDir, dir.path() + "/");
        // The name has no suffix, and the file ends up as readback.bin.
        return dir.filePath("readback");
    };
    state.firmwarefile = dir.filePath("chosen.bin");
    t->UploadClick();
    const QString file = dir.filePath("readback.bin");
    EXPECT_EQ(view.message, "Upload program");
    // The pages go to a new file that takes the name, and becomes the chosen
    // firmware file, only when all are in.
    for (int i = 0; i < 100; ++i)
        tick();
    // 100 ticks are far short of the 1920 reads needed, so the file must not exist yet.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(state.firmwarefile, dir.filePath("chosen.bin"));
    EXPECT_EQ(view.label3, "No Firmware File Selected");
    runUntilIdle();
    EXPECT_EQ(state.firmwarefile, file);
    EXPECT_EQ(view.label3, "readback.bin");
    // Label 4 is filled in once the upload's file becomes the chosen one.
    EXPECT_FALSE(view.label4.isEmpty());
    EXPECT_EQ(view.message, "File saved");
    EXPECT_EQ(view.messageColor, clLime);
    EXPECT_EQ(t->mode, TPageTransfer::mNone);
    EXPECT_FALSE(t->fileopen());
    EXPECT_EQ(readFile(file), device);
    // One read per 8 bytes gives 15360 / 8 = 1920 frames, with no start or end frame.
    EXPECT_EQ(sim.frames, 15360 / 8);
}

TEST_F(TransferFixture, UploadIntoALongerFileKeepsTheBytesBeyond)
{
    geometry(256, 120);
    const QByteArray device = randomBytes(30720, 5);
    setMemory(device);
    const QString file = dir.filePath("old.bin");
    // The 100 bytes of 0x11 beyond the device's 30720 must survive, so the upload writes over the
    // file without cutting it short.
    writeFile(file, QByteArray(30720 + 100, char(0x11)));
    view.onSave = [&](const TFileDialogRequest &) { return file; };
    t->UploadClick();
    runUntilIdle();
    EXPECT_EQ(view.message, "File saved");
    EXPECT_EQ(readFile(file), device + QByteArray(100, char(0x11)));
}

// The status names the upload while its dialog is open; cancelled, nothing has changed.
TEST_F(TransferFixture, UploadCancelledChangesNothing)
{
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, QByteArray(15360, 0));
    // A download started and stopped at once leaves the status at Stopped in its own colour.
    t->downloadkClick();
    t->stopkClick();
    ASSERT_EQ(view.message, "Stopped");
    QString during;
    view.onSave = [&](const TFileDialogRequest &) {
        // Records what the status shows while the dialog is open.
        during = view.message;
        return QString();
    };
    t->UploadClick();
    EXPECT_EQ(during, "Upload program");
    EXPECT_EQ(view.message, "Stopped");
    EXPECT_EQ(view.messageColor, TPageTransfer::clStopped);
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
    EXPECT_EQ(state.firmwarefile, dir.filePath("fw.bin"));
    EXPECT_TRUE(view.boxes.isEmpty());
}

TEST_F(TransferFixture, VerifyPassesAndFails)
{
    geometry(128, 120);
    const QByteArray device = randomBytes(15360, 6);
    setMemory(device);
    state.firmwarefile = dir.filePath("v.bin");

    // Only a match ends with mode mNone. A changed byte or a short file leaves mode at mVerify.
    struct Case { const char *what; QByteArray file; const char *message; TColor colour; int mode; } cases[] = {
        {"equal", device, "File verified", clLime, TPageTransfer::mNone},
        {"one byte changed", QByteArray(device).replace(9000, 1, "\x5A"), "Verify Error", clRed,
         TPageTransfer::mVerify},
        {"short file", device.left(15000), "Verify Error", clRed, TPageTransfer::mVerify},
    };
    // Makes sure the one-byte replacement really changes the byte.
    ASSERT_NE(device[9000], '\x5A');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(state.firmwarefile, c.file);
        t->VerifyClick();
        EXPECT_EQ(view.message, "verify program");
        runUntilIdle();
        EXPECT_EQ(view.message, c.message);
        EXPECT_EQ(view.messageColor, c.colour);
        EXPECT_EQ(t->mode, c.mode);
        // After every outcome the page is back at 0 and the file is closed, so the next case
        // starts over on the same transfer.
        EXPECT_EQ(t->page, 0);
        EXPECT_FALSE(t->fileopen());
    }
}

TEST_F(TransferFixture, SilentDeviceAbortsOnThe20thTick)
{
    geometry(128, 120);
    sim.silent = true;
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, QByteArray(15360, 0));
    t->downloadkClick();
    t->Timer1Timer();   // sends start
    // The start frame waits 20 ticks for its answer, which at 20 ms per tick is 400 ms.
    ASSERT_EQ(t->link.replywait, 20);
    // The 19 ticks after the send still leave the download running with its file open. The 20th
    // after the send aborts it.
    for (int i = 1; i < 20; ++i)
        t->Timer1Timer();
    EXPECT_EQ(view.message, "Download program");
    EXPECT_TRUE(t->fileopen());
    t->Timer1Timer();
    EXPECT_EQ(view.message, "Abort No Coms");
    EXPECT_EQ(view.messageColor, clRed);
    EXPECT_EQ(t->mode, TPageTransfer::mAborted);
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
    EXPECT_FALSE(t->fileopen());
}

TEST_F(TransferFixture, StatusFrameTurnsPanelYellowAndTheTransferGoesOn)
{
    geometry(128, 120);
    // The simulator sends its status signal at frame 5.
    sim.statusAtFrame = 5;
    const QByteArray image = randomBytes(15360, 7);
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, image);
    t->downloadkClick();
    while (sim.frames < 5)
        tick();
    // The status signal turns the panel yellow and counts as the awaited answer, so replywait is
    // back at zero.
    EXPECT_EQ(view.panel4, clYellow);
    EXPECT_EQ(t->link.replywait, 0);
    runUntilIdle();
    EXPECT_EQ(view.message, "Finished");
    // By the end the panel is lime again.
    EXPECT_EQ(view.panel4, clLime);
    EXPECT_EQ(memory(15360), image);
}

// A stopped operation's request that is never answered has no one to report to:
// the status keeps saying that it was stopped.
TEST_F(TransferFixture, StopWhileAnAnswerIsPendingThenNoAnswer)
{
    geometry(128, 120);
    // With silentAfter at 3, the fourth frame goes unanswered, as the replywait check after it
    // shows.
    sim.silentAfter = 3;
    // Ticks wait only 50 ms for answers that will not come.
    answerMs = 50;
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, QByteArray(15360, 0));
    t->downloadkClick();
    while (sim.frames < 4)
        tick();
    ASSERT_GT(t->link.replywait, 0);
    t->stopkClick();
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
    EXPECT_EQ(t->mode, TPageTransfer::mNone);
    EXPECT_FALSE(t->fileopen());
    EXPECT_EQ(view.message, "Stopped");
    // Counts the pending wait down to zero. Its timeout must report nothing for the stopped
    // operation.
    while (t->link.replywait > 0)
        t->Timer1Timer();
    EXPECT_EQ(view.message, "Stopped");
    EXPECT_EQ(t->mode, TPageTransfer::mNone);
    EXPECT_TRUE(view.boxes.isEmpty());
    const int sent = sim.frames;
    // Five more ticks must send no frame.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(sim.frames, sent);
}

// A closed port, or an open one whose last write failed, sends nothing: every
// operation is refused before it touches its file.
TEST_F(TransferFixture, OperationsNeedAnOpenAndReadyPort)
{
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, QByteArray(15360, 0));
    view.onSave = [&](const TFileDialogRequest &) { return dir.filePath("up.bin"); };
    // In the first round the port is closed though marked ready. In the second it is open again
    // but marked not ready.
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "not ready");
        view.boxes.clear();
        if (closed)
            port.Close();
        // portready equals closed, so in the closed round the refusal comes from the closed port
        // alone.
        t->link.portready = closed;
        t->downloadkClick();
        t->UploadClick();
        t->VerifyClick();
        // Each of the three refused clicks shows one box.
        EXPECT_EQ(view.boxes, QStringList(3, "Serial Port not open"));
        EXPECT_EQ(t->state, TPageTransfer::sIdle);
        EXPECT_FALSE(t->fileopen());
        EXPECT_FALSE(QFile::exists(dir.filePath("up.bin")));
        // The port is reopened for the next round.
        ASSERT_TRUE(port.Open(9));
    }
}

TEST_F(TransferFixture, FailedWriteEndsTheOperationAtOnce)
{
    geometry(128, 120);
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, QByteArray(15360, 0));
    t->downloadkClick();
    for (int i = 0; i < 5; ++i)
        tick();
    // Closing the port under the transfer makes the next write fail.
    port.Close();   // the next write raises
    t->Timer1Timer();
    EXPECT_EQ(view.label1Color, clRed);
    EXPECT_EQ(view.message, "Abort No Coms");
    EXPECT_EQ(view.messageColor, clRed);
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
    EXPECT_EQ(t->mode, TPageTransfer::mAborted);
    EXPECT_EQ(t->link.replywait, 0);
    EXPECT_FALSE(t->fileopen());
    // Another 200 ticks, well past any leftover 20-tick wait, must neither finish the operation
    // nor raise a box.
    for (int i = 0; i < 200; ++i)
        t->Timer1Timer();
    EXPECT_NE(view.message, "Finished");
    EXPECT_TRUE(view.boxes.isEmpty());
}

// A running operation is stopped by a new one only once that one has its file
// open; a cancelled or failed start leaves the running one going, status and all.
TEST_F(TransferFixture, OnlyAConfirmedStartStopsTheRunningOne)
{
    geometry(128, 120);
    const QByteArray image = randomBytes(15360, 8), device = randomBytes(15360, 9);
    const QString fw = dir.filePath("fw.bin"), up = dir.filePath("up.bin");
    // bad lies in a folder that does not exist, and gone is never written.
    const QString bad = dir.filePath("no/such/folder/up.bin"), gone = dir.filePath("gone.bin");
    struct Case {
        const char *what;
        bool uploadFirst;
        std::function<void()> second;
        const char *box;   // the box of a failed start; nullptr for none
        bool takesOver;    // the second operation runs in place of the first
    } cases[] = {
        {"upload that cannot open during a download", false,
         [&] {
             view.onSave = [&](const TFileDialogRequest &) { return bad; };
             t->UploadClick();
         },
         "I/O error 2", false},
        {"upload cancelled during a download", false,
         [&] {
             view.onSave = [&](const TFileDialogRequest &) { return QString(); };
             t->UploadClick();
         },
         nullptr, false},
        {"verify of a missing file during a download", false,
         [&] {
             state.firmwarefile = gone;
             t->VerifyClick();
         },
         "I/O error 2", false},
        {"send of a missing file during a download", false,
         [&] {
             state.firmwarefile = gone;
             t->downloadkClick();
         },
         "I/O error 2", false},
        {"send of a missing file during an upload", true,
         [&] {
             state.firmwarefile = gone;
             t->downloadkClick();
         },
         "I/O error 2", false},
        {"send during an upload", true,
         [&] {
             state.firmwarefile = fw;
             t->downloadkClick();
         },
         nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same image file, no upload file, the same device memory and
        // empty boxes.
        writeFile(fw, image);
        QFile::remove(up);
        setMemory(device);
        view.boxes.clear();
        view.details.clear();
        state.firmwarefile = fw;
        if (c.uploadFirst) {
            view.onSave = [&](const TFileDialogRequest &) { return up; };
            t->UploadClick();
        } else {
            t->downloadkClick();
        }
        const QString status = view.message;
        // 30 ticks put the first operation well into its transfer before the second click.
        for (int i = 0; i < 30; ++i)
            tick();
        // Counts the frames sent so far. In a takeover, sim.log[sent] is the new operation's first
        // frame.
        const int sent = sim.frames;
        c.second();
        // Number 2 is the one a file not found gets.
        EXPECT_EQ(view.boxes, c.box ? QStringList{c.box} : QStringList{});
        if (!c.takesOver) {
            // A refused or cancelled second start leaves the first operation's status and lime
            // colour.
            EXPECT_EQ(view.message, status);
            EXPECT_EQ(view.messageColor, clLime);
        }
        runUntilIdle();
        if (c.takesOver) {
            EXPECT_EQ(view.message, "Finished");
            EXPECT_EQ(memory(15360), image);
            EXPECT_EQ(std::uint8_t(sim.log[sent][2]), 0x00);   // the send begins with its start
            EXPECT_FALSE(QFile::exists(up));                    // the upload left nothing
        } else if (c.uploadFirst) {
            EXPECT_EQ(status, "Upload program");
            EXPECT_EQ(view.message, "File saved");
            EXPECT_EQ(readFile(up), device);
            EXPECT_EQ(sim.frames, 15360 / 8);
        } else {
            EXPECT_EQ(status, "Download program");
            EXPECT_EQ(view.message, "Finished");
            waitFor([&] { return sim.ended; }, 2000);   // the end command is not answered
            EXPECT_EQ(memory(15360), image);
            // 120 pages × (16 loads + 1 program) plus start and end make 1 + 120 × 17 + 1 = 2042
            // frames, so the refused attempt sent nothing.
            EXPECT_EQ(sim.frames, 1 + 120 * 17 + 1);
        }
        EXPECT_TRUE(sim.faults.isEmpty()) << sim.faults.join('\n').toStdString();
        if (view.message == "Finished")
            waitFor([&] { return sim.ended; }, 2000);   // the end command is not answered
        // Resets the counters so that the next case counts from zero.
        sim.frames = 0;
        sim.log.clear();
        sim.ended = false;
    }
}

TEST_F(TransferFixture, VerifyWithoutAFileKeepsTheFolder)
{
    state.settings.setCurdir("/kept/");
    // An empty name is reported as file not found, 2, and must not change the current folder.
    state.firmwarefile.clear();
    t->VerifyClick();
    EXPECT_EQ(view.boxes, QStringList{"I/O error 2"});
    EXPECT_EQ(state.settings.curdir(), "/kept/");
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
}

TEST_F(TransferFixture, MissingFileDoesNotStart)
{
    state.firmwarefile = dir.filePath("none.bin");
    // A firmware file that does not exist is refused with number 2, and the transfer stays idle.
    t->downloadkClick();
    EXPECT_EQ(view.boxes, QStringList{"I/O error 2"});
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
}

// The new file of an upload cannot take the chosen name (its folder went away):
// reported once, the transfer ends in red, nothing is left behind.
TEST_F(TransferFixture, FileErrorDuringTransferStopsItAndIsReportedOnce)
{
    // 4 pages of 128 bytes need 64 reads, few enough for runUntilIdle(200).
    geometry(128, 4);
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString file = dir.filePath("sub/up.bin");
    view.onSave = [&](const TFileDialogRequest &) { return file; };
    t->UploadClick();
    ASSERT_EQ(t->state, TPageTransfer::sRead);
    for (int i = 0; i < 10; ++i)
        tick();
    // The folder goes away while reads are still running.
    ASSERT_TRUE(QDir(dir.filePath("sub")).removeRecursively());
    runUntilIdle(200);
    // Ten more ticks check that the failure is not reported a second time.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(view.boxes.size(), 1) << view.message.toStdString();
    EXPECT_TRUE(view.boxes.value(0).startsWith("I/O error ")) << view.boxes.join('|').toStdString();
    // The status line shows the same text as the box.
    EXPECT_EQ(view.message, view.boxes.value(0));
    EXPECT_EQ(view.messageColor, clRed);
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
    EXPECT_FALSE(t->fileopen());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(state.firmwarefile.isEmpty());   // the file chosen before: none
}

// A send goes on only on the loader's acknowledge (or its status signal); any other
// answer means the command was not carried out, and the send ends in red.
TEST_F(TransferFixture, SendGoesOnOnlyWhenAcknowledged)
{
    geometry(128, 120);
    const struct {
        const char *what;
        QByteArray frame;
        bool goesOn;
    } cases[] = {
        {"an acknowledge", TFwLoaderSim::frame({0x10, 0x01}), true},
        {"the device's status", TFwLoaderSim::frame({0x10, 203}), true},
        {"another class", TFwLoaderSim::frame({0x10, 0x20}), false},
        {"class 02", TFwLoaderSim::frame({0x10, 0x02}), false},
        {"the host's direction", TFwLoaderSim::frame({0x00, 0x01}), false},
        {"read data", TFwLoaderSim::frame({0x1B, 0xB0, 0x03, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), false},
        {"another sub-command", TFwLoaderSim::frame({0x11, 0xB0, 0x02}), false},
    };
    sim.silent = true;   // the test answers
    state.firmwarefile = dir.filePath("fw.bin");
    writeFile(state.firmwarefile, QByteArray(15360, 0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The panel is reset in each case, so yellow can only come from the frame sent in that
        // case.
        view.panel4 = clLime;
        t->downloadkClick();
        t->Timer1Timer();   // the start command
        ASSERT_EQ(t->link.replywait, 20);
        // The test's frame is the answer to the start.
        sim.sendRaw(c.frame);
        ASSERT_TRUE(waitFor([&] { return t->link.replywait == 0; }, 2000));
        // Only the status frame, with 203 in its second byte, turns the panel yellow.
        EXPECT_EQ(view.panel4, c.frame[1] == char(203) ? clYellow : clLime);
        if (c.goesOn) {
            EXPECT_EQ(view.message, "Download program");
            EXPECT_EQ(view.messageColor, clLime);
            EXPECT_EQ(t->state, TPageTransfer::sLoad);
            const int before = sim.frames;
            t->Timer1Timer();
            ASSERT_TRUE(waitFor([&] { return sim.frames > before; }, 2000));
            EXPECT_EQ(sim.log.last().left(4).toHex(), "0ab00100");   // the first load
            // Stops, then lets the unanswered load's wait run out, so the next case starts with
            // nothing pending.
            t->stopkClick();
            while (t->link.replywait > 0)   // the load is not answered
                t->Timer1Timer();
        } else {
            EXPECT_EQ(view.message, "Set Serial A to Input");
            EXPECT_EQ(view.messageColor, clRed);
            EXPECT_EQ(t->state, TPageTransfer::sIdle);
            EXPECT_EQ(t->mode, TPageTransfer::mAborted);
            EXPECT_FALSE(t->fileopen());
        }
    }
}

// Reading back, only the bytes of the address read count; an answer for another
// address has the same read asked again, and a few in a row end it in red.
TEST_F(TransferFixture, ReadAnswersCountOnlyForTheAddressAsked)
{
    geometry(128, 120);
    sim.silent = true;   // the test answers
    state.firmwarefile = dir.filePath("v.bin");
    writeFile(state.firmwarefile, QByteArray(15360, 0));
    // Builds a read answer for address, high byte first, followed by eight bytes of fill.
    auto data = [](int address, std::uint8_t fill) {
        return TFwLoaderSim::frame({0x1B, 0xB0, 0x03, std::uint8_t(address >> 8), std::uint8_t(address), fill, fill,
                                    fill, fill, fill, fill, fill, fill});
    };
    // Each step: the answer to the read just sent, and the read asked for next.
    const struct {
        QByteArray answer;
        const char *next;   // nullptr: the verify has ended
    } steps[] = {
        {data(0x0000, 0x11), "03b0030008be"},
        {data(0x0010, 0x22), "03b0030008be"},   // for another address: asked again
        {data(0x0008, 0x33), "03b0030010c6"},   // the one asked, after one stray: the count starts again
        {data(0x0020, 0x44), "03b0030010c6"},
        {data(0xFFF8, 0x55), "03b0030010c6"},
        {data(0x0018, 0x66), nullptr},          // the third for another address in a row
    };
    // The read the next tick sends, as the device received it.
    auto nextread = [&] {
        const int before = sim.frames;
        t->Timer1Timer();
        return waitFor([&] { return sim.frames > before; }, 2000) ? sim.log.last().toHex() : QByteArray();
    };
    t->VerifyClick();
    // The first read the verify sends.
    ASSERT_EQ(nextread(), "03b0030000b6");
    for (const auto &s : steps) {
        SCOPED_TRACE(s.answer.toHex().toStdString());
        sim.sendRaw(s.answer);
        // Each answer ends the wait before the next read is taken.
        ASSERT_TRUE(waitFor([&] { return t->link.replywait == 0; }, 2000));
        if (!s.next)
            break;
        EXPECT_EQ(nextread(), s.next);
    }
    // Only accepted answers reach pagebuf: 0x11 at offset 0 and eight bytes of 0x33 from offset 8,
    // and nothing from the stray answers.
    EXPECT_EQ(t->pagebuf[0], 0x11);
    EXPECT_EQ(t->pagebuf[8], 0x33);
    EXPECT_EQ(std::count(t->pagebuf.begin(), t->pagebuf.begin() + 128, 0x33), 8);
    EXPECT_EQ(view.message, "Address Error");
    EXPECT_EQ(view.messageColor, clRed);
    EXPECT_EQ(t->state, TPageTransfer::sIdle);
    EXPECT_EQ(t->mode, TPageTransfer::mAborted);
    EXPECT_FALSE(t->fileopen());
    // The abort is reported once, as a box.
    ASSERT_EQ(view.boxes, QStringList{"Address Error"});
    // The details name the address asked for, 0010, and the last address answered, 0018.
    EXPECT_TRUE(view.details[0].contains("0010")) << view.details[0].toStdString();
    EXPECT_TRUE(view.details[0].contains("0018")) << view.details[0].toStdString();
    EXPECT_TRUE(view.details[0].contains("product")) << view.details[0].toStdString();
    const int sent = sim.frames;
    // Ticks after the abort send nothing.
    for (int i = 0; i < 30; ++i)
        t->Timer1Timer();
    EXPECT_EQ(sim.frames, sent);
}

// Reading back, an answer that carries no memory ends the operation in red: the
// same bytes would otherwise be asked for without end.
TEST_F(TransferFixture, ReadLoopEndsOnAnAnswerWithoutData)
{
    geometry(128, 120);
    const struct {
        const char *what;
        QByteArray frame;
        bool ends;
    } cases[] = {
        {"another class", TFwLoaderSim::frame({0x10, 0x77}), true},
        {"the host's direction", TFwLoaderSim::frame({0x00, 0x01}), true},
        {"an acknowledge", TFwLoaderSim::frame({0x10, 0x01}), true},
        {"another sub-command", TFwLoaderSim::frame({0x11, 0xB0, 0x02}), true},
        {"a read answer too short", TFwLoaderSim::frame({0x1A, 0xB0, 0x03, 0, 0, 1, 2, 3, 4, 5, 6, 7}), true},
        {"the device's status", TFwLoaderSim::frame({0x10, 203}), false},
    };
    sim.silent = true;   // the test answers
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        state.firmwarefile = dir.filePath("v.bin");
        writeFile(state.firmwarefile, QByteArray(15360, 0));
        t->VerifyClick();
        // Sends the first read, which then waits 20 ticks.
        t->Timer1Timer();
        ASSERT_EQ(t->link.replywait, 20);
        sim.sendRaw(c.frame);
        ASSERT_TRUE(waitFor([&] { return t->link.replywait == 0; }, 2000));
        if (c.ends) {
            EXPECT_EQ(view.message, "Set Serial A to Input");
            EXPECT_EQ(view.messageColor, clRed);
            EXPECT_EQ(t->state, TPageTransfer::sIdle);
            EXPECT_EQ(t->mode, TPageTransfer::mAborted);
            EXPECT_FALSE(t->fileopen());
        } else {
            // A status frame carries no data but does not end the read either: the panel turns
            // yellow and the same read is asked again.
            EXPECT_EQ(view.panel4, clYellow);
            EXPECT_EQ(t->state, TPageTransfer::sRead);
            t->Timer1Timer();
            EXPECT_EQ(sim.log.last().toHex(), "03b0030000b6");   // the same read again
            // Stops so that the next case starts idle.
            t->stopkClick();
        }
    }
}

TEST_F(TransferFixture, TickShowsStateAndPage)
{
    // State and page are set directly, and a tick shows whatever they hold, even a state of 99.
    t->state = 99;
    t->page = 7;
    t->Timer1Timer();
    EXPECT_EQ(view.label1, "CM: 99");
    EXPECT_EQ(view.label2, "Page: 7");
    EXPECT_EQ(view.barPos, 7);
}

} // namespace
