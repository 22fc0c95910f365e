// The downloader's main window and start-up: the real window driven through QTest
// and the seams, the real serial class on the firmware-loader simulator as port 9.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScrollBar>
#include <QSysInfo>
#include <QTextBlock>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "JyAppU.h"
#include "comnumberu.h"
#include "downloadstart.h"
#include "fifowatch.h"
#include "foldertools.h"
#include "lockfolder.h"
#include "notalock.h"
#include "portholder.h"
#include "programcopy.h"
#include "serialwatch.h"
#include "filedialog.h"
#include "firmwarefiles.h"
#include "fwloadersim.h"
#include "messages.h"
#include "modal.h"
#include "shellopen.h"
#include "testfiles.h"
#include "zorozuraziu.h"

namespace {

struct Box {
    QString text, caption, detail;
};


// Intel HEX of an image: 16-byte data records and the end record.
QByteArray hexOf(const QByteArray &image)
{
    QByteArray out;
    for (int a = 0; a < image.size(); a += 16) {
        const QByteArray data = image.mid(a, 16);
        QByteArray rec;
        rec.append(char(data.size())).append(char(a >> 8)).append(char(a)).append(char(0)).append(data);
        std::uint8_t sum = 0;
        for (char c : rec)
            sum = std::uint8_t(sum + std::uint8_t(c));
        rec.append(char(std::uint8_t(-sum)));
        out += ':' + rec.toHex().toUpper() + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

QColor background(QWidget *w) { return w->palette().color(QPalette::Window); }

// A program folder, a runtime folder and a loader on port 9 for each test; every
// message box, chooser, file dialog, splash and document opening is recorded.
class DownloadWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir, runtime;
    QString exedir;
    TFwLoaderSim sim;
    QList<Box> boxes;
    int prompts = 0;
    int chooserPort = 9;
    bool keepProposal = false;   // the chooser is confirmed as it opens
    QStringList proposed;        // what the chooser showed at each prompt
    std::function<void()> duringChooser;
    QList<jy::TQtFileDialog> dialogs;
    QStringList answers;   // file dialog answers, in order; none left = cancelled
    QStringList opened;
    QStringList splashNames;
    int splashResult = 1;

    void SetUp() override
    {
        ASSERT_TRUE(sim.isOpen());
        exedir = dir.path() + "/";
        qputenv("JY_COM9", QFile::encodeName(sim.slavePath()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        jy::MessageBoxHook() = [this](const QString &t, const QString &c, const QString &d, int) {
            boxes << Box{t, c, d};
            return jy::IDOK;
        };
        TComNumberF::ShowHook() = [this](TComNumberF &c) {
            ++prompts;
            proposed << c.ComboBox1->currentText();
            if (duringChooser)
                duringChooser();
            if (keepProposal)
                return c.done(1);
            c.ComboBox1->setEditText(QStringLiteral("COM%1").arg(chooserPort));
            c.done(1);
        };
        jy::FileDialogHook() = [this](const jy::TFileDialogRequest &r) -> std::optional<QString> {
            dialogs << jy::QtFileDialog(r);
            const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
            if (answer.isEmpty())
                return std::nullopt;
            return answer;
        };
        jy::OpenDocumentHook() = [this](const QString &path) {
            opened << path;
            return true;
        };
        jy::ModalHook() = [this](QDialog &d) {
            auto *app = qobject_cast<TJyApp *>(&d);
            ASSERT_TRUE(app);
            splashNames << app->AppName->text() + " " + app->AppVersion->text();
            d.done(splashResult);
        };
        JyAppHooks().exePath = [this] { return exedir + "download"; };
    }
    void TearDown() override
    {
        w.reset();
        jy::MessageBoxHook() = nullptr;
        TComNumberF::ShowHook() = nullptr;
        jy::FileDialogHook() = nullptr;
        jy::ModalHook() = nullptr;
        jy::OpenDocumentHook() = nullptr;
        JyAppHooks() = {};
        qunsetenv("JY_COM9");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The window on its own, as the start-up makes it, with port 9 stored.
    TDownloadState state{QString()};
    TComNumberF chooser;
    std::unique_ptr<TZoRozuraziF> w;
    void makeWindow(const QStringList &args = {})
    {
        state.settings = TDownloadSettings(exedir);
        state.settings.setComport(9);
        ASSERT_TRUE(state.settings.saveconfig(-1));
        w = std::make_unique<TZoRozuraziF>(state, chooser, args);
        w->transfer.stopTimer();   // the tests tick by themselves
        ASSERT_TRUE(w->serial.IsOpen()) << w->serial.LastError().toStdString();
    }

    int startup(const std::function<void(TZoRozuraziF &)> &run, const QStringList &args = {})
    {
        TDownloadStartup s;
        s.exePath = exedir + "download";
        s.run = run;
        return DownloadStart(args, s);
    }

    template <class Pred> static bool waitFor(Pred pred, int ms = 5000)
    {
        bool late = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { late = true; });
        guard.start(ms);
        QTimer wake;
        wake.start(5);
        while (!pred() && !late)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return pred();
    }
    // One tick of the window's timer; while an answer is awaited it is waited
    // for, as the ticks of the real 20 ms timer leave the device its time.
    void tick()
    {
        w->transfer.Timer1Timer();
        if (w->transfer.link.replywait > 0)
            waitFor([&] { return w->transfer.link.replywait == 0; }, 2000);
    }
    void runUntilIdle(const std::function<void(int)> &each = {})
    {
        for (int n = 0; w->transfer.state != TPageTransfer::sIdle && n < 20000; ++n) {
            if (each)
                each(n);
            tick();
        }
        ASSERT_EQ(w->transfer.state, TPageTransfer::sIdle);
    }
    QByteArray memory(int from, int n) const
    {
        return QByteArray(reinterpret_cast<const char *>(sim.memory.data()) + from, n);
    }
    void chooseProduct(int row) { w->product->setCurrentIndex(row); }
    // A window with an image of 120 pages of 128 chosen; ticks > 0 starts its send.
    void withImage(char fill, int ticks = 0)
    {
        makeWindow();
        chooseProduct(0);
        state.firmwarefile = exedir + "fw.bin";
        writeFile(state.firmwarefile, QByteArray(15360, fill));
        if (ticks == 0)
            return;
        w->downloadkClick();
        for (int i = 0; i < ticks; ++i)
            tick();
    }
    // The image file chosen through the file button, as the user chooses it.
    void chooseFile(const QString &file)
    {
        answers << file;
        QTest::mousePress(w->SelProg, Qt::LeftButton);
    }
    // The device as it was before any send.
    void freshDevice()
    {
        sim.memory.fill(0xFF);
        sim.frames = 0;
        sim.ended = false;
        sim.faults.clear();
    }
    // An image of 120 pages of 128 bytes chosen as fw.bin, and its send started.
    void sendChosen(const QByteArray &image)
    {
        chooseProduct(0);
        writeFile(exedir + "fw.bin", image);
        chooseFile(exedir + "fw.bin");
        QTest::mouseClick(w->downloadk, Qt::LeftButton);
    }
    // A window sending an image of 120 pages of 128 bytes, chosen as fw.bin.
    void startSend(const QByteArray &image, int ticks)
    {
        w.reset();
        freshDevice();
        makeWindow();
        sendChosen(image);
        for (int i = 0; i < ticks; ++i)
            tick();
    }
    // The send ran to its end and the device holds the image.
    void expectSent(const QByteArray &image)
    {
        runUntilIdle();
        EXPECT_EQ(w->uMessage->text(), "Finished");
        EXPECT_TRUE(waitFor([&] { return sim.ended; }));
        EXPECT_EQ(sim.frames, 1 + 120 * 17 + 1);
        EXPECT_TRUE(sim.faults.isEmpty()) << sim.faults.join('\n').toStdString();
        EXPECT_EQ(memory(0, 15360), image);
    }
    QStringList boxTexts() const
    {
        QStringList t;
        for (const Box &b : boxes)
            t << b.text;
        return t;
    }
};

TEST_F(DownloadWindowTest, FreshFolderWritesDefaultsAndAsksForAPort)
{
    bool ran = false;
    EXPECT_EQ(startup([&](TZoRozuraziF &win) {
                  ran = true;
                  const QByteArray ini = readFile(exedir + "download.ini");
                  ASSERT_EQ(ini.size(), 5396);
                  // The defaults, with the port chosen at the prompt.
                  TDownloadSettings defaults(exedir);
                  defaults.setComport(9);
                  EXPECT_EQ(ini, QByteArray(reinterpret_cast<const char *>(defaults.bytes.data()), 5396));
                  EXPECT_EQ(prompts, 1);
                  // The port actually opened, not the 0 stored.
                  EXPECT_EQ(win.Selcom->text(), "Com9");
                  EXPECT_TRUE(win.serial.IsOpen());
                  EXPECT_TRUE(win.transfer.link.portready);
                  EXPECT_EQ(win.Label1->text(), "Label1");
                  EXPECT_TRUE(waitFor([&] { return win.Label1->text() == "CM: 0"; }));
                  EXPECT_EQ(win.Label2->text(), "Page: 0");
                  EXPECT_FALSE(win.downloadk->isEnabled());
                  EXPECT_FALSE(win.Verify1->isEnabled());
                  EXPECT_EQ(win.product->currentText(), "Select Product");
                  EXPECT_EQ(win.product->currentIndex(), -1);
                  EXPECT_EQ(win.product->count(), 14);
                  EXPECT_EQ(win.Label3->text(), "No Firmware File Selected");
                  EXPECT_EQ(win.Label4->text(), "");
                  EXPECT_TRUE(win.Memo1->isHidden());
                  EXPECT_EQ(jy::ApplicationTitle(), "ZoRozurazi");
              }),
              0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
    EXPECT_EQ(splashNames, QStringList{"download v" DOWNLOAD_VERSION});
}

TEST_F(DownloadWindowTest, SecondInstanceShowsItsMessageOnly)
{
    // Held here as a running downloader holds it.
    QLockFile other(DownloadLockFileName());
    ASSERT_TRUE(other.tryLock(0));
    bool ran = false;
    EXPECT_EQ(startup([&](TZoRozuraziF &) { ran = true; }), 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(splashNames.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "The server is already running.");
    EXPECT_EQ(boxes[0].caption, "Jy Download");
    EXPECT_FALSE(QFile::exists(exedir + "download.ini"));
}

const std::string running = "message|The server is already running.|Jy Download\n";

// A downloader in a process of its own on a runtime folder.
std::unique_ptr<TProgramCopy> downloadercopy(const QString &runtime, bool hold = false, const QString &barrier = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    return std::make_unique<TProgramCopy>(DOWNLOAD_PROBE, QStringList{}, env, hold, barrier);
}

// A second downloader in a process of its own on the runtime folder: what it showed.
QString secondDownloader(const QString &runtime)
{
    return QString::fromStdString(downloadercopy(runtime)->whole());
}

// Something under the lock's name that no running downloader made and no lock can be is
// neither waited in nor read whole: a real lock takes its place, and a second downloader
// says the first is running. What cannot be removed leaves both running without a lock.
TEST_F(DownloadWindowTest, ALockNameHoldingNoLockGivesWayToARealLock)
{
    for (const char *kind : TNotALock::kinds) {
        SCOPED_TRACE(kind);
        const TNotALock notlock(DownloadLockFileName(), kind);
        ASSERT_TRUE(notlock.made);
        boxes.clear();
        QString second;
        EXPECT_EQ(startup([&](TZoRozuraziF &) {
                      notlock.expectALockInItsPlace();
                      second = secondDownloader(runtime.path());
                  }),
                  0);
        EXPECT_EQ(second, "message|The server is already running.|Jy Download\n");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
    }
    ASSERT_TRUE(QDir(runtime.path()).mkpath("OneCopyZorozurazi/kept"));
    QString second = "<not run>";
    EXPECT_EQ(startup([&](TZoRozuraziF &) { second = secondDownloader(runtime.path()); }), 0);
    EXPECT_EQ(second, "splash\n");
    EXPECT_TRUE(QFileInfo(DownloadLockFileName() + "/kept").isDir());
}

// What a copy that was killed left under the lock's name is no running copy, and the next
// start runs: the lock of a copy killed while it ran names a program that has gone; a copy
// killed between making the file and writing it leaves one that names none, which is taken
// once it is half a minute old, as a copy may be between the two just then.
TEST_F(DownloadWindowTest, WhatAKilledCopyLeftDoesNotKeepTheNextFromStarting)
{
    {
        const auto first = downloadercopy(runtime.path(), true);
        ASSERT_EQ(first->line(), "splash\n");
        EXPECT_EQ(secondDownloader(runtime.path()).toStdString(), running);
    }
    ASSERT_TRUE(QFileInfo(DownloadLockFileName()).isFile());
    EXPECT_EQ(secondDownloader(runtime.path()).toStdString(), "splash\n");
    const struct {
        const char *name;
        QByteArray bytes;
        int age;
        bool runs;
    } cases[] = {
        {"empty, an hour old", "", 3600, true},
        {"text, an hour old", "hello", 3600, true},
        {"empty, 31 s old", "", 31, true},
        {"empty, just made", "", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray name = QFile::encodeName(DownloadLockFileName());
        planted(DownloadLockFileName());
        writeFile(DownloadLockFileName(), c.bytes);
        const timespec then[2] = {{std::time(nullptr) - c.age, 0}, {std::time(nullptr) - c.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), then, 0), 0);
        EXPECT_EQ(secondDownloader(runtime.path()).toStdString(), c.runs ? "splash\n" : running);
        QFile::remove(DownloadLockFileName());
        unplanted(DownloadLockFileName());
    }
}

// A copy was killed, then two start at the same moment: however the two starts meet inside
// the stale lock's removal, exactly one runs. Many rounds, as one may go right by chance.
TEST_F(DownloadWindowTest, OfTwoCopiesStartedTogetherAfterOneWasKilledOneRuns)
{
    expectonecopyafterakill(
        [&](bool hold, const QString &barrier) { return downloadercopy(runtime.path(), hold, barrier); },
        DownloadLockFileName(), running);
}

// A runtime folder that takes no file, or keeps the lock of a copy that was killed, leaves
// the downloader running without a lock. While a copy runs by that lock it holds it, so a
// second start says it is running; once the copy has ended, the next start runs.
TEST_F(DownloadWindowTest, ALockFolderThatTakesNoChangeDoesNotKeepItFromStarting)
{
    const qint64 deadpid = endedpid();
    ASSERT_GT(deadpid, 0);
    const QByteArray killed = QByteArray::number(deadpid) + "\ndownload_probe\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    for (const bool withlock : {false, true}) {
        SCOPED_TRACE(withlock ? "a killed copy's lock" : "empty");
        QTemporaryDir folder;
        if (withlock)
            writeFile(folder.filePath("OneCopyZorozurazi"), killed);
        TUnwritable readonly(folder.path());
        if (!readonly.ok)
            GTEST_SKIP() << "no way to make a folder unwritable here";
        EXPECT_EQ(secondDownloader(folder.path()).toStdString(), "splash\n");
        EXPECT_EQ(QFileInfo::exists(folder.filePath("OneCopyZorozurazi")), withlock);
        if (withlock) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
            QString whilerunning;
            EXPECT_EQ(startup([&](TZoRozuraziF &) { whilerunning = secondDownloader(folder.path()); }), 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            EXPECT_EQ(whilerunning.toStdString(), running);
            EXPECT_EQ(secondDownloader(folder.path()).toStdString(), "splash\n");
            EXPECT_EQ(readFile(folder.filePath("OneCopyZorozurazi")), killed);
        }
    }
}

TEST_F(DownloadWindowTest, SecondInstanceInAProcessOfItsOwn)
{
    QString whileRunning;
    startup([&](TZoRozuraziF &) { whileRunning = secondDownloader(runtime.path()); });
    EXPECT_EQ(whileRunning, "message|The server is already running.|Jy Download\n");
    // Once the first has ended, the next one starts (and quits at its splash).
    EXPECT_EQ(secondDownloader(runtime.path()), "splash\n");
}

TEST_F(DownloadWindowTest, QuitOnTheSplashCreatesNoWindow)
{
    splashResult = 2;
    bool ran = false;
    EXPECT_EQ(startup([&](TZoRozuraziF &) { ran = true; }), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(splashNames.size(), 1);
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(QFile::exists(exedir + "download.ini"));
}

TEST_F(DownloadWindowTest, ShortSettingsFileIsReportedAndTheWindowOpens)
{
    writeFile(exedir + "download.ini", QByteArray(100, 'z'));
    bool ran = false;
    startup([&](TZoRozuraziF &win) {
        ran = true;
        EXPECT_EQ(win.Selcom->text(), "Com1");
        EXPECT_FALSE(win.serial.IsOpen());
        EXPECT_FALSE(win.transfer.link.portready);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxTexts(), QStringList{"I/O error 100"});
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(readFile(exedir + "download.ini"), QByteArray(100, 'z'));
}

TEST_F(DownloadWindowTest, AboutShowsTheDownloadersNameAndVersion)
{
    startup([&](TZoRozuraziF &win) {
        splashNames.clear();
        win.About1->trigger();
    });
    EXPECT_EQ(splashNames, QStringList{"download v" DOWNLOAD_VERSION});
}

TEST_F(DownloadWindowTest, TraceArgumentAndCheck)
{
    const struct {
        QStringList args;
        bool shown;
    } cases[] = {{{"D"}, true}, {{"d", "x"}, true}, {{"-d"}, false}, {{"debug"}, false}, {{}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        w.reset();
        makeWindow(c.args);
        EXPECT_EQ(!w->Memo1->isHidden(), c.shown);
        w->Check1->trigger();
        EXPECT_EQ(w->Memo1->isHidden(), c.shown);
    }
}

TEST_F(DownloadWindowTest, SendUploadAndVerifyEndToEnd)
{
    makeWindow();
    w->show();
    chooseProduct(2);
    EXPECT_EQ(state.settings.pagesize(), 256);
    EXPECT_EQ(w->bar->maximum(), 120);
    EXPECT_EQ(w->Label3->text(), "No Firmware file selected");

    const QByteArray image = randomBytes(30720, 11);
    const QString hexfile = exedir + "lomeda.hex";
    writeFile(hexfile, hexOf(image));
    answers << hexfile;
    QTest::mousePress(w->SelProg, Qt::RightButton);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Open file to download");
    EXPECT_EQ(dialogs[0].directory, exedir);
    EXPECT_EQ(dialogs[0].selectFile, "Rimba-1.hex");
    EXPECT_EQ(dialogs[0].nameFilters,
              (QStringList{"Binary Image File (*.BIN *.bin)", "Hex File (*.HEX *.hex)"}));
    const QString imagefile = imageFileName(hexfile);
    EXPECT_EQ(state.firmwarefile, imagefile);
    EXPECT_EQ(readFile(imagefile), image);
    EXPECT_EQ(w->Label3->text(), QFileInfo(imagefile).fileName());
    EXPECT_TRUE(w->downloadk->isEnabled());
    EXPECT_TRUE(w->Verify1->isEnabled());

    QTest::mouseClick(w->downloadk, Qt::LeftButton);
    EXPECT_EQ(w->uMessage->text(), "Download program");
    runUntilIdle();
    EXPECT_EQ(w->uMessage->text(), "Finished");
    waitFor([&] { return sim.ended; });   // the end command is not answered
    EXPECT_EQ(sim.frames, 3962);
    EXPECT_TRUE(sim.faults.isEmpty()) << sim.faults.join('\n').toStdString();
    EXPECT_EQ(memory(0, 30720), image);
    EXPECT_EQ(memory(30720, 65536 - 30720), QByteArray(65536 - 30720, char(0xFF)));
    EXPECT_EQ(w->Memo1->document()->blockCount(), 3962 + 3961);

    answers << exedir + "back";
    w->Upload1->trigger();
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_TRUE(dialogs[1].save);
    EXPECT_EQ(dialogs[1].title, "Save Program from device");
    runUntilIdle();
    EXPECT_EQ(w->uMessage->text(), "File saved");
    EXPECT_EQ(readFile(exedir + "back.bin"), image);
    EXPECT_EQ(w->Label3->text(), "back.bin");

    w->Verify1->trigger();
    runUntilIdle();
    EXPECT_EQ(w->uMessage->text(), "File verified");
    EXPECT_EQ(background(w->uMessage), QColor(0x00, 0xFF, 0x00));

    QByteArray changed = image;
    changed[20000] = char(~changed[20000]);
    writeFile(exedir + "back.bin", changed);
    w->Verify1->trigger();
    runUntilIdle();
    EXPECT_EQ(w->uMessage->text(), "Verify Error");
    EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
}

// A product chosen while a transfer runs changes nothing of that transfer.
TEST_F(DownloadWindowTest, ProductChangeDuringATransferKeepsItsGeometry)
{
    const QByteArray image = randomBytes(15360, 12);
    for (int to : {3, 9, 2}) {
        SCOPED_TRACE(to);
        w.reset();
        sim.memory.fill(0xFF);
        sim.frames = 0;
        sim.ended = false;
        makeWindow();
        chooseProduct(0);   // 120 pages of 128
        state.firmwarefile = exedir + "fw.bin";
        writeFile(state.firmwarefile, image);
        w->downloadkClick();
        runUntilIdle([&](int n) {
            if (n == 500)
                chooseProduct(to);
        });
        EXPECT_EQ(state.settings.pagecount(), to == 9 ? 64 : to == 3 ? 160 : 120);
        EXPECT_EQ(w->uMessage->text(), "Finished");
        waitFor([&] { return sim.ended; });
        EXPECT_EQ(sim.frames, 1 + 120 * 17 + 1);
        EXPECT_EQ(memory(0, 15360), image);
        EXPECT_EQ(memory(15360, 65536 - 15360), QByteArray(65536 - 15360, char(0xFF)));

        // An upload into a new file keeps its size, whatever is chosen meanwhile.
        chooseProduct(0);
        answers << exedir + "up.bin";
        QFile::remove(exedir + "up.bin");
        w->UploadClick();
        runUntilIdle([&](int n) {
            if (n == 300)
                chooseProduct(to);
        });
        EXPECT_EQ(w->uMessage->text(), "File saved");
        EXPECT_EQ(readFile(exedir + "up.bin"), image);
    }
}

// A port that is open but cannot send refuses every transfer; one chosen again
// or gone away ends the transfer that runs.
TEST_F(DownloadWindowTest, TransfersNeedAReadyPort)
{
    withImage(0x11);
    w->transfer.link.portready = false;   // as after a failed write
    answers << exedir + "up.bin";
    w->downloadkClick();
    w->UploadClick();
    w->VerifyClick();
    EXPECT_EQ(boxTexts(), QStringList(3, "Serial Port not open"));
    EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
    EXPECT_TRUE(dialogs.isEmpty());
    for (int i = 0; i < 30; ++i)
        tick();
    EXPECT_EQ(sim.frames, 0);
    EXPECT_NE(w->uMessage->text(), "Finished");
}

TEST_F(DownloadWindowTest, ChoosingThePortStopsTheRunningTransfer)
{
    withImage(0x22, 40);
    int framesAtChoice = -1;
    duringChooser = [&] {
        framesAtChoice = sim.frames;
        // The timer keeps running while the chooser is open.
        for (int i = 0; i < 3000; ++i)
            w->transfer.Timer1Timer();
    };
    w->SelcomClick();
    EXPECT_EQ(framesAtChoice, 40);
    EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
    EXPECT_EQ(w->transfer.mode, TPageTransfer::mNone);
    EXPECT_FALSE(w->transfer.fileopen());
    EXPECT_EQ(w->uMessage->text(), "Stopped");
    EXPECT_EQ(w->Selcom->text(), "COM9");
    EXPECT_TRUE(w->transfer.link.portready);
    EXPECT_EQ(state.settings.comport(), 9);
    waitFor([&] { return false; }, 100);
    EXPECT_EQ(sim.frames, 40);
}

TEST_F(DownloadWindowTest, UnpluggedDeviceEndsTheTransferInRed)
{
    withImage(0x33, 20);
    TSerialWatch between(w->serial);
    sim.unplug();
    ASSERT_TRUE(waitFor([&] {
        tick();
        return w->transfer.state == TPageTransfer::sIdle;
    }, 10000));
    EXPECT_EQ(w->uMessage->text(), "Abort No Coms");
    EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
    EXPECT_FALSE(w->transfer.fileopen());
    EXPECT_EQ(w->Selcom->text(), "Com?");
    EXPECT_TRUE(between.quiet(300)) << between.errors << " errors";
    for (int i = 0; i < 30; ++i)
        w->transfer.Timer1Timer();
    EXPECT_EQ(w->uMessage->text(), "Abort No Coms");

    // Cut while an answer is awaited, in each operation on the window's own tick. The
    // device's memory holds the image, so a verify or read-back that went on would end
    // in "File verified" or "File saved".
    const QByteArray image = randomBytes(15360, 8);
    std::copy_n(image.begin(), image.size(), sim.memory.begin());
    const struct {
        const char *name;
        std::function<void()> start;
    } cases[] = {
        {"send", [&] { QTest::mouseClick(w->downloadk, Qt::LeftButton); }},
        {"verify", [&] { w->Verify1->trigger(); }},
        {"upload", [&] {
             answers << exedir + "up.bin";
             w->Upload1->trigger();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        sim.replug();
        qputenv("JY_COM9", QFile::encodeName(sim.slavePath()));
        sim.unplugAt = sim.frames + 30;
        makeWindow();
        chooseProduct(0);
        writeFile(exedir + "fw.bin", image);
        chooseFile(exedir + "fw.bin");
        TSerialWatch qt(w->serial);
        ASSERT_TRUE(qt.watching);
        // On the window's own 20 ms tick, as the user runs it.
        w->transfer.startTimer();
        c.start();
        ASSERT_TRUE(waitFor([&] { return w->transfer.state == TPageTransfer::sIdle; }, 20000));
        EXPECT_EQ(sim.frames, sim.unplugAt);
        EXPECT_EQ(w->uMessage->text(), "Abort No Coms");
        EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
        EXPECT_FALSE(w->transfer.fileopen());
        EXPECT_FALSE(w->serial.IsOpen());
        EXPECT_EQ(w->Selcom->text(), "Com?");
        EXPECT_TRUE(qt.quiet(300)) << qt.errors << " errors";
        // The tick comes to rest, and nothing later claims success.
        EXPECT_TRUE(waitFor([&] { return !w->transfer.timerActive(); }, 3000));
        EXPECT_EQ(w->uMessage->text(), "Abort No Coms");
    }
}

TEST_F(DownloadWindowTest, UnplugWhileIdleClosesThePortAndItOpensAgain)
{
    makeWindow();
    EXPECT_EQ(w->Selcom->text(), "Com9");
    w->transfer.startTimer();
    ASSERT_TRUE(waitFor([&] { return !w->transfer.timerActive(); }, 3000));
    TSerialWatch qt(w->serial);
    ASSERT_TRUE(qt.watching);
    sim.unplug();
    ASSERT_TRUE(waitFor([&] { return !w->serial.IsOpen(); })) << qt.errors << " errors, the port still open";
    EXPECT_EQ(w->Selcom->text(), "Com?");
    EXPECT_FALSE(w->transfer.link.portready);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(qt.quiet(300)) << qt.errors << " errors";
    EXPECT_FALSE(w->transfer.timerActive());
    w->downloadkClick();
    EXPECT_EQ(boxTexts(), QStringList{"Serial Port not open"});

    // Plugged in again under the same port number, and chosen with the Com button.
    sim.replug();
    qputenv("JY_COM9", QFile::encodeName(sim.slavePath()));
    QTest::mouseClick(w->Selcom, Qt::LeftButton);
    EXPECT_TRUE(w->serial.IsOpen()) << w->serial.LastError().toStdString();
    EXPECT_TRUE(w->transfer.link.portready);
    EXPECT_EQ(w->Selcom->text(), "COM9");
    EXPECT_EQ(boxes.size(), 1);
    w->transfer.stopTimer();
    const QByteArray image = randomBytes(15360, 7);
    sendChosen(image);
    expectSent(image);
}

// A terminal program has held the port for a minute when the downloader starts on it: the
// port is refused, named so, and the program's lock is left as it is; once that program has
// ended, its lock is stale and the port opens.
TEST_F(DownloadWindowTest, PortHeldByAnotherProgramIsRefused)
{
    const QString lock = TPortHolder::discoverLock(9);
    ASSERT_FALSE(lock.isEmpty());
    for (const TPortHolder::Form form : {TPortHolder::Terminal, TPortHolder::Uucp, TPortHolder::QtSame}) {
        SCOPED_TRACE(TPortHolder::name(form));
        TPortHolder holder(lock, form, 60);
        ASSERT_TRUE(holder.made);
        boxes.clear();
        const auto refused = [&](const QString &why) {
            EXPECT_TRUE(why.contains(sim.slavePath()) && why.contains("in use by another program") &&
                        why.contains(QString::number(holder.pid)) && why.contains(lock))
                << why.toStdString();
            EXPECT_FALSE(w->serial.IsOpen());
            EXPECT_FALSE(w->transfer.link.portready);
            EXPECT_EQ(w->Selcom->text(), "Com?");
            EXPECT_TRUE(holder.untouched());
        };
        // The stored port at the start.
        state.settings = TDownloadSettings(exedir);
        state.settings.setComport(9);
        ASSERT_TRUE(state.settings.saveconfig(-1));
        w = std::make_unique<TZoRozuraziF>(state, chooser, QStringList{});
        w->transfer.stopTimer();
        ASSERT_EQ(boxes.size(), 1);
        refused(boxes[0].text);
        // Chosen again while it is still held.
        QTest::mouseClick(w->Selcom, Qt::LeftButton);
        ASSERT_EQ(boxTexts(), (QStringList{boxes[0].text, "Com Port Invalid"}));
        refused(boxes[1].detail);

        // The other program ended: the port opens.
        holder.die();
        QTest::mouseClick(w->Selcom, Qt::LeftButton);
        EXPECT_TRUE(w->serial.IsOpen()) << w->serial.LastError().toStdString();
        EXPECT_TRUE(w->transfer.link.portready);
        EXPECT_EQ(w->Selcom->text(), "COM9");
        EXPECT_EQ(boxes.size(), 2);
        w.reset();
    }
}

// A lock left by a program that ended, or one naming no program that is a minute old, is
// taken at the start: the port opens and a firmware file goes out.
TEST_F(DownloadWindowTest, AStaleLockIsTakenAtTheStart)
{
    const QString lock = TPortHolder::discoverLock(9);
    ASSERT_FALSE(lock.isEmpty());
    const std::pair<TPortHolder::Form, bool> cases[] = {
        {TPortHolder::Terminal, false}, {TPortHolder::Binary, false}, {TPortHolder::QtOther, true},
        {TPortHolder::Empty, true},     {TPortHolder::Dangling, true},
    };
    for (const auto &[form, live] : cases) {
        SCOPED_TRACE(TPortHolder::name(form));
        TPortHolder holder(lock, form, 60);
        ASSERT_TRUE(holder.made);
        if (!live)
            holder.die();
        boxes.clear();
        state.settings = TDownloadSettings(exedir);
        state.settings.setComport(9);
        ASSERT_TRUE(state.settings.saveconfig(-1));
        w = std::make_unique<TZoRozuraziF>(state, chooser, QStringList{});
        w->transfer.stopTimer();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
        EXPECT_TRUE(w->serial.IsOpen()) << w->serial.LastError().toStdString();
        EXPECT_EQ(w->Selcom->text(), "Com9");
        freshDevice();
        const QByteArray image = randomBytes(15360, 3);
        sendChosen(image);
        expectSent(image);
        w.reset();
    }
}

TEST_F(DownloadWindowTest, PortChoiceThatFails)
{
    // Port 90 names a path of the test's own that does not exist, never a device of the machine.
    const bool had = qEnvironmentVariableIsSet("JY_COM90");
    const QByteArray before = qgetenv("JY_COM90");
    qputenv("JY_COM90", QFile::encodeName(dir.filePath("no-such-port")));
    const auto restore = qScopeGuard([&] { had ? qputenv("JY_COM90", before) : qunsetenv("JY_COM90"); });
    makeWindow();
    chooserPort = 90;
    w->SelcomClick();
    EXPECT_EQ(boxTexts(), QStringList{"Com Port Invalid"});
    EXPECT_EQ(w->Selcom->text(), "Com?");
    EXPECT_FALSE(w->transfer.link.portready);
    EXPECT_EQ(state.settings.comport(), 90);
    TDownloadSettings stored(exedir);
    ASSERT_TRUE(stored.readconfig());
    EXPECT_EQ(stored.comport(), 90);
    w->downloadkClick();
    EXPECT_EQ(boxTexts().last(), "Serial Port not open");
}

TEST_F(DownloadWindowTest, Manuals)
{
    makeWindow();
    writeFile(exedir + "download.pdf", "%PDF");
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("download_fr.pdf"), "%PDF");

    w->English1->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], exedir + "download.pdf");
    w->French1->trigger();
    EXPECT_EQ(boxTexts(), QStringList{"download_fr.pdf  Not Found"});

    // A manual chosen in another folder is looked for in the program folder only.
    answers << elsewhere.filePath("download_fr.pdf") << exedir + "download.pdf";
    w->All1->trigger();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].directory, exedir);
    EXPECT_EQ(dialogs[0].selectFile, "ZeRuvadu.pdf");
    EXPECT_EQ(dialogs[0].defaultSuffix, "pdf");
    EXPECT_EQ(dialogs[0].nameFilters, QStringList{"PDF Manuals (*.pdf *.PDF)"});
    EXPECT_EQ(boxTexts().last(), "download_fr.pdf  Not Found");
    w->All1->trigger();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(state.firmwarefile, QString());
}

TEST_F(DownloadWindowTest, LeftButtonProposesTheImagesOfTheProduct)
{
    makeWindow();
    chooseProduct(0);
    QTest::mousePress(w->SelProg, Qt::LeftButton);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].selectFile, "");
    EXPECT_EQ(dialogs[0].nameFilters.value(0), "TESSEL*.bin");
    EXPECT_EQ(dialogs[0].selectedNameFilter, "TESSEL*.bin");
    EXPECT_FALSE(w->downloadk->isEnabled());   // cancelled
}

TEST_F(DownloadWindowTest, ExitStopsTheTimerAndCloses)
{
    makeWindow();
    w->transfer.startTimer();
    w->show();
    w->Exit1->trigger();
    EXPECT_FALSE(w->transfer.timerActive());
    EXPECT_FALSE(w->isVisible());
    w->Stop1->trigger();   // nothing after Exit wakes it again
    EXPECT_FALSE(w->transfer.timerActive());
}

// A send is stopped only by an operation the user has confirmed: a dialog
// cancelled or a file that does not open leaves it going, status and all.
TEST_F(DownloadWindowTest, CancelledOrFailedStartsLeaveTheSendRunning)
{
    const QByteArray image = randomBytes(15360, 21);
    const QString missing = exedir + "missing.bin";
    const struct {
        const char *what;
        std::function<void()> act;
        QStringList boxes;
    } cases[] = {
        {"upload with its dialog cancelled", [&] { w->Upload1->trigger(); }, {}},
        {"upload into a folder that does not exist",
         [&] {
             answers << exedir + "no/such/folder/up.bin";
             w->Upload1->trigger();
         },
         {"I/O error 2"}},
        {"file choice cancelled", [&] { QTest::mousePress(w->SelProg, Qt::LeftButton); }, {}},
        {"verify of a file that does not open",
         [&] {
             state.firmwarefile = missing;
             w->Verify1->trigger();
         },
         {"I/O error 2"}},
        {"send of a file that does not open",
         [&] {
             state.firmwarefile = missing;
             QTest::mouseClick(w->downloadk, Qt::LeftButton);
         },
         {"I/O error 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startSend(image, 40);
        boxes.clear();
        c.act();
        EXPECT_EQ(boxTexts(), c.boxes);
        EXPECT_EQ(w->uMessage->text(), "Download program");
        EXPECT_EQ(background(w->uMessage), QColor(0x00, 0xFF, 0x00));
        EXPECT_TRUE(w->transfer.fileopen());
        expectSent(image);
    }
}

// Verify restarted while the device's answer to the old one is on its way, over
// a link that answers 8 ms late: the late answer is never read as the new one's.
TEST_F(DownloadWindowTest, RestartedVerifyNeverTakesTheOldAnswer)
{
    makeWindow();
    chooseProduct(0);
    state.settings.setPagecount(2);   // two pages of 128 keep thirty runs short
    const QByteArray image = randomBytes(256, 22);
    std::copy(image.begin(), image.end(), sim.memory.begin());
    writeFile(exedir + "fw.bin", image);
    chooseFile(exedir + "fw.bin");
    sim.delayMs = 8;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        w->Verify1->trigger();
        const int ticks = 1 + run * 7 % 30;
        for (int i = 0; i < ticks; ++i)
            tick();
        ASSERT_EQ(w->transfer.state, TPageTransfer::sRead);
        w->transfer.Timer1Timer();   // a read goes out ...
        ASSERT_EQ(w->transfer.link.replywait, 20);
        w->Verify1->trigger();       // ... and Verify starts again before its answer
        runUntilIdle();
        EXPECT_EQ(w->uMessage->text(), "File verified");
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
}

// A stray byte before an answer costs the operation it fell into, no more: each
// operation starts with an empty receive buffer.
TEST_F(DownloadWindowTest, StrayByteCostsAtMostOneOperation)
{
    const QByteArray image = randomBytes(15360, 23);
    bool strayed = false;
    QObject::connect(&sim, &TFwLoaderSim::frameReceived, &sim, [&] {
        if (sim.frames == 5 && !strayed) {
            strayed = true;
            sim.sendRaw(QByteArray(1, char(0x0F)));   // claims 18 bytes, before the answer
        }
    });
    startSend(image, 0);
    while (sim.frames < 5) {
        w->transfer.Timer1Timer();
        waitFor([&] { return w->transfer.link.replywait == 0 || w->transfer.link.unread() == 4; });
    }
    ASSERT_TRUE(waitFor([&] { return w->transfer.link.unread() == 4; }));
    for (int i = 0; i < 20; ++i)
        w->transfer.Timer1Timer();
    EXPECT_EQ(w->uMessage->text(), "Abort No Coms");
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        sim.frames = 0;
        sim.ended = false;
        QTest::mouseClick(w->downloadk, Qt::LeftButton);
        expectSent(image);
    }
}

// A device that answers reads with another class is not asked for the same
// bytes without end: the read-back ends in red at once.
TEST_F(DownloadWindowTest, ReadBackFromADeviceOfAnotherClassEndsInRed)
{
    makeWindow();
    chooseProduct(0);
    sim.silent = true;
    QObject::connect(&sim, &TFwLoaderSim::frameReceived, &sim,
                     [&] { sim.sendRaw(TFwLoaderSim::frame({0x10, 0x77})); });
    answers << exedir + "up.bin";
    w->Upload1->trigger();
    for (int i = 0; i < 50 && w->transfer.state != TPageTransfer::sIdle; ++i)
        tick();
    EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
    EXPECT_EQ(w->uMessage->text(), "Set Serial A to Input");
    EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(sim.frames, 1);
    EXPECT_FALSE(QFile::exists(exedir + "up.bin"));
    EXPECT_EQ(w->Label3->text(), "No Firmware file selected");
}

// An upload writes a new file that replaces the chosen one at "File saved", the old
// file's bytes beyond the image kept (more of them than one piece of the copy); ended
// any other way it leaves the old file byte for byte and the earlier choice.
TEST_F(DownloadWindowTest, AbortedUploadLeavesTheOldFile)
{
    const QByteArray old = randomBytes(15360 + (1 << 17) + 100, 24), device = randomBytes(15360, 25);
    const QString file = exedir + "old.bin";
    const struct {
        const char *what;
        std::function<void()> end;
        const char *status;
    } cases[] = {
        {"Stop", [&] { w->Stop1->trigger(); }, "Stopped"},
        {"the Com button", [&] { w->SelcomClick(); }, "Stopped"},
        {"a device gone silent",
         [&] {
             sim.silent = true;
             for (int i = 0; i < 21; ++i)
                 w->transfer.Timer1Timer();
         },
         "Abort No Coms"},
        {"a send", [&] { QTest::mouseClick(w->downloadk, Qt::LeftButton); }, "Download program"},
        {nullptr, {}, "File saved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what ? c.what : "to its end");
        w.reset();
        sim.silent = false;
        makeWindow();
        chooseProduct(0);
        std::copy(device.begin(), device.end(), sim.memory.begin());
        writeFile(file, old);
        writeFile(exedir + "fw.bin", device);
        chooseFile(exedir + "fw.bin");
        answers << file;
        w->Upload1->trigger();
        EXPECT_EQ(w->Label3->text(), "fw.bin");   // the target is chosen only at "File saved"
        if (!c.end) {
            runUntilIdle();
            EXPECT_EQ(w->uMessage->text(), c.status);
            EXPECT_EQ(readFile(file), device + old.mid(15360));
            EXPECT_EQ(state.firmwarefile, file);
            EXPECT_EQ(w->Label3->text(), "old.bin");
            continue;
        }
        for (int i = 0; i < 900; ++i)
            tick();
        c.end();
        EXPECT_EQ(w->uMessage->text(), c.status);
        EXPECT_FALSE(w->transfer.mode == TPageTransfer::mUpload && w->transfer.running());
        EXPECT_EQ(readFile(file), old);
        EXPECT_EQ(QDir(exedir).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"download.ini", "fw.bin", "old.bin"}));
        EXPECT_EQ(state.firmwarefile, exedir + "fw.bin");
        EXPECT_EQ(w->Label3->text(), "fw.bin");
        EXPECT_TRUE(w->downloadk->isEnabled());
        if (w->transfer.running())
            runUntilIdle();
    }
}

// The status says what happened: stopped, or failed in red with the reason;
// Label3 names the file actually in use.
TEST_F(DownloadWindowTest, StatusAfterStopComAndFailedStarts)
{
    const QByteArray image = randomBytes(15360, 26);
    const QColor silver(0xC0, 0xC0, 0xC0), red(0xFF, 0x00, 0x00);
    struct Case {
        const char *what;
        std::function<void()> act;
        const char *status;
        QColor colour;
    };
    QList<Case> cases = {
        {"Stop during a send", [&] { w->Stop1->trigger(); }, "Stopped", silver},
        {"the Com button during a send", [&] { w->SelcomClick(); }, "Stopped", silver},
        {"a send of a file that does not open",
         [&] {
             w->Stop1->trigger();
             state.firmwarefile = exedir + "missing.bin";
             QTest::mouseClick(w->downloadk, Qt::LeftButton);
         },
         "I/O error 2", red},
        {"an upload into a folder that does not exist",
         [&] {
             w->Stop1->trigger();
             answers << exedir + "no/such/folder/up.bin";
             w->Upload1->trigger();
         },
         "I/O error 2", red},
    };
    // Permission bits do not stop root; the folder is made unwritable for root too where
    // that can be done, and the row is reported as skipped where it cannot.
    QDir(exedir).mkdir("ro");
    std::optional<TUnwritableFolder> readonly(std::in_place, exedir + "ro");
    const bool readonlyok = readonly->ok;
    if (readonlyok) {
        cases.append({"an upload into a read-only folder", [&] {
                          w->Stop1->trigger();
                          answers << exedir + "ro/up.bin";
                          w->Upload1->trigger();
                      },
                      "I/O error 5", red});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startSend(image, 30);
        c.act();
        for (int i = 0; i < 30; ++i)
            tick();
        EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
        EXPECT_EQ(w->uMessage->text(), c.status);
        EXPECT_EQ(background(w->uMessage), c.colour);
        EXPECT_EQ(w->Label1->text(), "CM: 0");
        EXPECT_EQ(w->Label3->text(), "fw.bin");
    }
    readonly.reset();
    EXPECT_FALSE(QFile::exists(exedir + "ro/up.bin"));
    if (!readonlyok)
        GTEST_SKIP() << "no way to make a folder unwritable here: the read-only folder row did not run";
}

// The port chosen at the first start is stored, and the Com button proposes the
// port in use, so that OK keeps it.
TEST_F(DownloadWindowTest, PortChoicesAreKept)
{
    startup([&](TZoRozuraziF &) {});
    EXPECT_EQ(prompts, 1);
    TDownloadSettings stored(exedir);
    ASSERT_TRUE(stored.readconfig());
    EXPECT_EQ(stored.comport(), 9);

    keepProposal = true;
    startup([&](TZoRozuraziF &win) {
        EXPECT_EQ(prompts, 1);   // not asked again
        EXPECT_EQ(win.Selcom->text(), "Com9");
        EXPECT_TRUE(win.transfer.link.portready);
        win.SelcomClick();
        EXPECT_EQ(proposed.last(), "Com9");
        EXPECT_EQ(win.Selcom->text(), "Com9");
        EXPECT_TRUE(win.serial.IsOpen());
        EXPECT_TRUE(win.transfer.link.portready);
    });
    EXPECT_EQ(prompts, 2);
    ASSERT_TRUE(stored.readconfig());
    EXPECT_EQ(stored.comport(), 9);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
}

// The trace shows the lines of a transfer whole beside its scroll bar.
TEST_F(DownloadWindowTest, TraceLinesShowWhole)
{
    makeWindow({"D"});
    w->show();
    chooseProduct(0);
    writeFile(exedir + "fw.bin", randomBytes(15360, 27));
    chooseFile(exedir + "fw.bin");
    QTest::mouseClick(w->downloadk, Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        tick();
    w->stopkClick();
    answers << exedir + "up.bin";
    w->Upload1->trigger();
    for (int i = 0; i < 3; ++i)
        tick();
    QCoreApplication::processEvents();
    const QStringList lines = w->Memo1->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0].size(), 3 * 6);    // a read
    EXPECT_EQ(lines[1].size(), 3 * 14);   // its answer: the widest line of a transfer
    // As the window sets it, and with either of the fonts the forms are mapped to.
    for (const QString &family : {QString(), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")}) {
        SCOPED_TRACE(family.toStdString());
        if (!family.isEmpty()) {
            QFont f(family);
            f.setPixelSize(11);
            w->Memo1->setFont(f);
            EXPECT_EQ(QFontInfo(w->Memo1->font()).family(), family);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(w->Memo1->horizontalScrollBar()->maximum(), 0);
        const QFontMetrics fm(w->Memo1->font());
        const int room = w->Memo1->viewport()->width() - 2 * int(w->Memo1->document()->documentMargin());
        for (const QString &l : lines)
            EXPECT_LE(fm.horizontalAdvance(l), room) << l.toStdString();
        EXPECT_GE(QFontInfo(w->Memo1->font()).pixelSize(), 8);
        EXPECT_TRUE(QFontInfo(w->Memo1->font()).fixedPitch());
    }
}

// The chosen file's name shows whole in its panel; only a name too long for any
// readable size is cut in its middle, whole in its tool tip.
TEST_F(DownloadWindowTest, FileNameShowsWholeInItsPanel)
{
    makeWindow();
    w->show();
    chooseProduct(0);
    const struct {
        QString name;
        bool whole;
    } cases[] = {
        {"fw.bin", true},
        {"tessel-usb-1AC14-1AC14.bin", true},
        {"Rimba-1 Orvel-Link Panel 1AC14.bin", true},
        {QString(120, 'x') + ".bin", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        writeFile(exedir + c.name, QByteArray(15360, 0));
        chooseFile(exedir + c.name);
        const QString shown = w->Label3->text();
        EXPECT_EQ(shown == c.name, c.whole);
        EXPECT_LE(QFontMetrics(w->Label3->font()).horizontalAdvance(shown), w->Label3->width());
        EXPECT_TRUE(w->Panel5->contentsRect().contains(w->Label3->geometry()));
        EXPECT_GE(QFontInfo(w->Label3->font()).pixelSize(), 8);
        EXPECT_EQ(w->Label3->toolTip(), c.whole ? QString() : c.name);
    }
}

// A file error names the file, its folder and the reason on lines of their own,
// none wider than the window.
TEST_F(DownloadWindowTest, MessageBoxLinesFitTheWindow)
{
    makeWindow();
    chooseProduct(0);
    const QString folder = exedir + "firmware images of the studio/rimba-1 orvel-link panel/older releases/";
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(exedir + "fw.bin", QByteArray(15360, 0));
    chooseFile(exedir + "fw.bin");
    state.firmwarefile = folder + "rimba-1-1AC14.bin";
    boxes.clear();
    QTest::mouseClick(w->downloadk, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "I/O error 2");
    const QStringList lines = boxes[0].detail.split('\n');
    ASSERT_EQ(lines.size(), 3) << boxes[0].detail.toStdString();
    EXPECT_EQ(lines[0], "rimba-1-1AC14.bin");
    EXPECT_FALSE(lines[2].isEmpty());
    const QFontMetrics fm(QApplication::font("QMessageBox"));
    for (const QString &l : lines)
        EXPECT_LE(fm.horizontalAdvance(l), w->width()) << l.toStdString();
}

// A device whose read answers are for other addresses (pages of another size, an
// address off by 8) is not the product chosen: the read-back ends in red within a
// few ticks, the target as it was, and Verify never passes bytes it did not compare.
TEST_F(DownloadWindowTest, ReadBackFromADeviceAnsweringForOtherAddressesEndsInRed)
{
    const QByteArray old = randomBytes(15360 + 100, 31), erased(15360, char(0xFF));
    const struct {
        const char *what;
        int scale, shift;
        bool upload;
        const char *asked, *answered;
    } cases[] = {
        {"upload, twice the address", 2, 0, true, "0008", "0010"},
        {"upload, 8 bytes behind", 1, -8, true, "0000", "FFF8"},
        {"verify, twice the address", 2, 0, false, "0008", "0010"},
        {"verify, 8 bytes behind", 1, -8, false, "0000", "FFF8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        w.reset();
        sim.memory.fill(0xFF);   // erased, as the chosen image is
        sim.frames = 0;
        sim.readScale = c.scale;
        sim.readShift = c.shift;
        boxes.clear();
        makeWindow();
        chooseProduct(0);   // pages of 128
        writeFile(exedir + "fw.bin", erased);
        chooseFile(exedir + "fw.bin");
        writeFile(exedir + "old.bin", old);
        if (c.upload) {
            answers << exedir + "old.bin";
            w->Upload1->trigger();
        } else {
            w->Verify1->trigger();
        }
        // 20 ticks: 400 ms of the window's timer.
        for (int i = 0; i < 20 && w->transfer.state != TPageTransfer::sIdle; ++i)
            tick();
        EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
        EXPECT_EQ(w->uMessage->text(), "Address Error");
        EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
        ASSERT_EQ(boxTexts(), QStringList{"Address Error"});
        const QString detail = boxes[0].detail;
        EXPECT_TRUE(detail.contains(c.asked) && detail.contains(c.answered)) << detail.toStdString();
        EXPECT_TRUE(detail.contains("product")) << detail.toStdString();
        EXPECT_EQ(readFile(exedir + "old.bin"), old);
        EXPECT_EQ(readFile(exedir + "fw.bin"), erased);
        EXPECT_EQ(QDir(exedir).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"download.ini", "fw.bin", "old.bin"}));
        EXPECT_EQ(state.firmwarefile, exedir + "fw.bin");
        EXPECT_EQ(w->Label3->text(), "fw.bin");
        const int sent = sim.frames;
        for (int i = 0; i < 30; ++i)
            tick();
        EXPECT_EQ(sim.frames, sent);
    }
    sim.readScale = 1;
    sim.readShift = 0;
}

// Send or Verify pressed while an upload runs work on the file that Label3 names;
// the upload's target becomes the chosen file only at "File saved".
TEST_F(DownloadWindowTest, SendOrVerifyDuringAnUploadUseTheChosenFile)
{
    const QByteArray image = randomBytes(15360, 32), target = randomBytes(15360, 33),
                     device = randomBytes(15360, 34);
    for (bool send : {true, false}) {
        SCOPED_TRACE(send ? "send" : "verify");
        w.reset();
        sim.frames = 0;
        sim.ended = false;
        sim.faults.clear();
        const QByteArray &held = send ? device : image;
        std::copy(held.begin(), held.end(), sim.memory.begin());
        makeWindow();
        chooseProduct(0);
        writeFile(exedir + "fw.bin", image);
        chooseFile(exedir + "fw.bin");
        writeFile(exedir + "up.bin", target);
        answers << exedir + "up.bin";
        w->Upload1->trigger();
        for (int i = 0; i < 50; ++i)
            tick();
        EXPECT_EQ(w->uMessage->text(), "Upload program");
        EXPECT_EQ(w->Label3->text(), "fw.bin");
        if (send)
            QTest::mouseClick(w->downloadk, Qt::LeftButton);
        else
            w->Verify1->trigger();
        runUntilIdle();
        if (send) {
            EXPECT_EQ(w->uMessage->text(), "Finished");
            EXPECT_TRUE(waitFor([&] { return sim.ended; }));
            EXPECT_EQ(memory(0, 15360), image);
        } else {
            EXPECT_EQ(w->uMessage->text(), "File verified");
        }
        EXPECT_EQ(readFile(exedir + "up.bin"), target);
        EXPECT_EQ(state.firmwarefile, exedir + "fw.bin");
        EXPECT_EQ(w->Label3->text(), "fw.bin");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
    }
}

// A device that refuses every program command has programmed nothing: the send
// ends in red at the first refusal, never "Finished".
TEST_F(DownloadWindowTest, SendToADeviceThatRefusesProgramCommandsEndsInRed)
{
    const QByteArray image = randomBytes(15360, 35);
    for (int refusal : {0x20, 0x02}) {
        SCOPED_TRACE(refusal);
        sim.refuseProgramWith = refusal;
        startSend(image, 0);
        for (int i = 0; i < 100 && w->transfer.state != TPageTransfer::sIdle; ++i)
            tick();
        EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
        EXPECT_EQ(w->uMessage->text(), "Set Serial A to Input");
        EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
        EXPECT_EQ(sim.frames, 1 + 16 + 1);   // start, the loads of page 0, its program
        EXPECT_FALSE(w->transfer.fileopen());
        for (int i = 0; i < 30; ++i)
            tick();
        EXPECT_EQ(w->uMessage->text(), "Set Serial A to Input");
        EXPECT_EQ(sim.frames, 1 + 16 + 1);
        EXPECT_FALSE(sim.ended);
        EXPECT_EQ(memory(0, 15360), QByteArray(15360, char(0xFF)));
    }
    sim.refuseProgramWith = -1;
}

// The chosen image replaced by something that is not a regular file is refused at
// once by Send and Verify: a FIFO would hold the window in its open until something
// writes to it, and a device would be read as if it were firmware.
TEST_F(DownloadWindowTest, ImageThatIsNotARegularFileIsRefusedAtOnce)
{
    makeWindow();
    chooseProduct(0);
    const QString file = exedir + "fw.bin";
    // Should an open wait in the FIFO after all, the watch lets it go on after 2 s, so
    // that the test fails rather than hangs.
    std::unique_ptr<TFifoWatch> fifo;
    const struct {
        const char *what;
        std::function<bool()> make;
    } kinds[] = {
        {"a FIFO", [&] { fifo = std::make_unique<TFifoWatch>(file, std::chrono::seconds(2)); return fifo->made; }},
        {"a link to a serial device", [&] { return QFile::link(sim.slavePath(), file); }},
        {"a folder", [&] { return QDir().mkdir(file); }},
    };
    for (const auto &k : kinds) {
        for (bool send : {true, false}) {
            SCOPED_TRACE(std::string(k.what) + (send ? ", send" : ", verify"));
            fifo.reset();
            QFile::remove(file);
            QDir().rmdir(file);
            writeFile(file, QByteArray(15360, 0));
            chooseFile(file);
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(k.make());
            boxes.clear();
            if (send)
                QTest::mouseClick(w->downloadk, Qt::LeftButton);
            else
                w->Verify1->trigger();
            EXPECT_EQ(boxTexts(), QStringList{"fw.bin is not a regular file"});
            EXPECT_EQ(w->uMessage->text(), "fw.bin is not a regular file");
            EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
            EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
            for (int i = 0; i < 5; ++i)
                tick();
            EXPECT_EQ(sim.frames, 0);
            EXPECT_TRUE(QFileInfo(file).exists() || QFileInfo(file).isSymLink());   // kept its name
            if (fifo) {
                EXPECT_FALSE(fifo->released) << "the window waited on the FIFO";
                EXPECT_TRUE(fifo->stillfifo());
            }
        }
    }
}

// The window's tick rests while no operation runs and no answer is awaited; the
// labels and the bar then show what the running tick would show.
TEST_F(DownloadWindowTest, TickRestsWhileIdle)
{
    makeWindow();
    auto atRest = [&] { return !w->transfer.timerActive(); };
    // At rest, and it stays so, showing the transfer's state and page as the tick does.
    auto rests = [&](int page) {
        ASSERT_TRUE(waitFor(atRest, 3000));
        waitFor([] { return false; }, 100);
        EXPECT_TRUE(atRest());
        EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
        EXPECT_EQ(w->transfer.page, page);
        EXPECT_EQ(w->Label1->text(), "CM: 0");
        EXPECT_EQ(w->Label2->text(), QStringLiteral("Page: %1").arg(page));
        // A page beyond the bar's range leaves it reset.
        EXPECT_EQ(w->bar->value(), page <= w->bar->maximum() ? page : w->bar->minimum() - 1);
    };
    w->transfer.startTimer();
    rests(0);

    chooseProduct(0);
    writeFile(exedir + "fw.bin", randomBytes(15360, 36));
    std::copy_n(readFile(exedir + "fw.bin").begin(), 15360, sim.memory.begin());
    chooseFile(exedir + "fw.bin");
    rests(0);

    // A whole send, ticked here, ends on page 120.
    w->transfer.stopTimer();
    QTest::mouseClick(w->downloadk, Qt::LeftButton);
    runUntilIdle();
    w->transfer.startTimer();
    rests(120);
    EXPECT_TRUE(waitFor([&] { return sim.ended; }));

    // Products whose bars end below and at that page.
    chooseProduct(9);
    rests(120);
    chooseProduct(0);
    rests(120);
    chooseFile(exedir + "fw.bin");   // the product's change cleared the choice

    // A verify on the window's own timer, stopped while an answer is on its way.
    w->Verify1->trigger();
    EXPECT_TRUE(w->transfer.timerActive());
    ASSERT_TRUE(waitFor([&] { return w->transfer.page == 2; }, 10000));
    w->Stop1->trigger();
    rests(2);

    // A device gone silent: the wait runs out, then the tick rests.
    sim.silent = true;
    w->Verify1->trigger();
    ASSERT_TRUE(waitFor([&] { return w->uMessage->text() == "Abort No Coms"; }, 3000));
    rests(0);
    sim.silent = false;
}

} // namespace
