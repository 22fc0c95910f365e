// The start-up of the program: one instance, the splash, the windows, the first argument.

#include "testport.h"
#include "tesselprogram.h"

#include "JyAppU.h"
#include "JyeButton.h"
#include "SelfunctionU.h"
#include "downloadu.h"
#include "fifowatch.h"
#include "notalock.h"
#include "kbdimages.h"
#include "kbdsim.h"
#include "programcopy.h"
#include "programfolder.h"
#include "unwritable.h"
#include "windowtitle.h"
#include "za422ridu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class StartTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    QTemporaryDir lockdir;
    int splashes = 0;

    TTesselStartOptions options(int splashResult = 1)
    {
        TTesselStartOptions o;
        o.splash = [this, splashResult] {
            ++splashes;
            EXPECT_EQ(jy::ApplicationTitle(), "Splash");
            return splashResult;
        };
        o.lockDir = lockdir.path();
        o.exePath = folder.path("tessel");
        return o;
    }
};

const std::string running = "message|The Tessel driver is already running.|TESSEL\n";

// A copy of the program in a process of its own on a lock folder.
std::unique_ptr<TProgramCopy> tesselcopy(const QString &lockdir, bool hold = false, const QString &barrier = {})
{
    return std::make_unique<TProgramCopy>(TESSEL_PROBE, QStringList{lockdir}, QProcessEnvironment::systemEnvironment(),
                                          hold, barrier);
}

TEST_F(StartTest, ANormalStartCreatesEveryWindowAndRewritesTheSettings)
{
    TTesselProgram p;
    ASSERT_TRUE(p.start({"tessel"}, options()));
    EXPECT_EQ(splashes, 1);
    EXPECT_EQ(jy::ApplicationTitle(), "Splash11");
    ASSERT_TRUE(p.za422ridf);
    // Windows 2 to 11 in their order of creation.
    QStringList order;
    for (QObject *c : p.za422ridf->children())
        if (c->isWidgetType() && static_cast<QWidget *>(c)->isWindow())
            order << c->objectName();
    EXPECT_EQ(order, (QStringList{"KeypadF", "GPOF", "SelFunctionF", "tcenterF", "loopf", "DefFormat",
                                  "ComNumberF", "Downloadf", "SetgainF", "SelFormatF"}));
    EXPECT_EQ(p.za422ridf->SelFunctionF, p.SelFunctionF);
    EXPECT_EQ(p.za422ridf->Downloadf, p.Downloadf);
    p.za422ridf->show();
    EXPECT_EQ(jy::ApplicationTitle(), "Splash1k");
    EXPECT_EQ(QFileInfo(folder.path("za422rid.ini")).size(), 524);
    EXPECT_TRUE(QFileInfo::exists(folder.path("tessel.ini")));
    EXPECT_EQ(*JyCompiledVersionBlock().productName, "tessel");
}

TEST_F(StartTest, QuitOnTheSplashEndsBeforeAnyWindow)
{
    TTesselProgram p;
    EXPECT_FALSE(p.start({"tessel"}, options(2)));
    EXPECT_FALSE(p.za422ridf);
    EXPECT_FALSE(QFileInfo::exists(folder.path("za422rid.ini")));
    EXPECT_FALSE(QFileInfo::exists(folder.path("tessel.ini")));
}

TEST_F(StartTest, AMissingDefaultSettingsFileEndsAfterTheMainWindow)
{
    QFile::remove(folder.path("tessel.def"));
    TTesselProgram p;
    EXPECT_FALSE(p.start({"tessel"}, options()));
    ASSERT_FALSE(folder.messages.isEmpty());
    EXPECT_TRUE(folder.messages[0].text.startsWith("Default settings file is missing:"));
    EXPECT_FALSE(p.SelFunctionF);
    EXPECT_FALSE(QFileInfo::exists(folder.path("za422rid.ini")));
}

TEST_F(StartTest, ASecondInstanceEndsAndTheFirstKeepsItsPortAndFiles)
{
    TKbdSim sim;
    ASSERT_TRUE(sim.isOpen());
    qputenv("JY_COM1", sim.slavePath().toLocal8Bit());
    TTesselProgram first;
    ASSERT_TRUE(first.start({"tessel"}, options()));
    first.za422ridf->show();
    restoreport1();
    ASSERT_TRUE(first.Downloadf->link.portready);
    const QByteArray ini = ProgramFolder::read(folder.path("za422rid.ini"));
    folder.messages.clear();

    TTesselProgram second;
    EXPECT_FALSE(second.start({"tessel"}, options()));
    ASSERT_EQ(folder.messages.size(), 1);
    EXPECT_EQ(folder.messages[0].text, "The Tessel driver is already running.");
    EXPECT_EQ(folder.messages[0].caption, "TESSEL");
    EXPECT_EQ(splashes, 1);
    EXPECT_FALSE(second.za422ridf);

    EXPECT_EQ(ProgramFolder::read(folder.path("za422rid.ini")), ini);
    EXPECT_TRUE(first.Downloadf->link.portready);
    first.Downloadf->sendkey(0x15);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sim.frames.isEmpty(); }, 5000));
}

// A copy was killed, then two start at the same moment: however the two starts meet inside
// the stale lock's removal, exactly one runs. Many rounds, as one may go right by chance.
TEST_F(StartTest, OfTwoCopiesStartedTogetherAfterOneWasKilledOneRuns)
{
    expectonecopyafterakill(
        [&](bool hold, const QString &barrier) { return tesselcopy(lockdir.path(), hold, barrier); },
        lockdir.filePath("tessel"), running);
}

// A lock that cannot be made at all (the runtime folder cannot take the file, or what
// lies under the lock's name is no lock and cannot be removed) is no running copy: the
// program starts without it and leaves what is there as it is. So is the lock of a copy
// that was killed, in a folder that takes no change since; but while a copy runs there it
// holds that lock, so a second start says it is running, and once it has ended the next runs.
TEST_F(StartTest, ALockThatCannotBeMadeDoesNotKeepTheProgramFromStarting)
{
    ProgramFolder::write(lockdir.filePath("file"), "not a folder");
    ASSERT_TRUE(QDir(lockdir.path()).mkpath("full/tessel"));
    ProgramFolder::write(lockdir.filePath("full/tessel/kept"), "kept");
    ASSERT_TRUE(QDir(lockdir.path()).mkpath("read-only"));
    ASSERT_TRUE(QDir(lockdir.path()).mkpath("read-only, a killed copy's lock"));
    const qint64 deadpid = endedpid();
    ASSERT_GT(deadpid, 0);
    const QByteArray killed = QByteArray::number(deadpid) + "\ntessel\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    ProgramFolder::write(lockdir.filePath("read-only, a killed copy's lock/tessel"), killed);
    QStringList dirs{"file/run", "full"};
    std::vector<std::unique_ptr<TUnwritable>> readonly;
    for (const char *dir : {"read-only", "read-only, a killed copy's lock"}) {
        readonly.push_back(std::make_unique<TUnwritable>(lockdir.filePath(dir)));
        if (readonly.back()->ok)
            dirs << dir;
    }
    for (const QString &dir : dirs) {
        SCOPED_TRACE(dir.toStdString());
        TTesselStartOptions o = options();
        o.lockDir = lockdir.filePath(dir);
        folder.messages.clear();
        auto p = std::make_unique<TTesselProgram>();
        ASSERT_TRUE(p->start({"tessel"}, o));
        EXPECT_TRUE(folder.messages.isEmpty()) << folder.messages.value(0).text.toStdString();
        EXPECT_TRUE(p->za422ridf);
        EXPECT_FALSE(p->lock);
        const bool killedlock = dir == "read-only, a killed copy's lock";
        EXPECT_EQ(p->keptlock.holding(), killedlock);
        if (killedlock) {
            EXPECT_EQ(tesselcopy(o.lockDir)->whole(), running);
            p.reset();
            EXPECT_EQ(tesselcopy(o.lockDir)->whole(), "splash\n");
        }
    }
    EXPECT_EQ(splashes, dirs.size());
    EXPECT_EQ(ProgramFolder::read(lockdir.filePath("full/tessel/kept")), "kept");
    EXPECT_EQ(ProgramFolder::read(lockdir.filePath("read-only, a killed copy's lock/tessel")), killed);
    EXPECT_FALSE(QFileInfo::exists(lockdir.filePath("read-only/tessel")));
    if (dirs.size() < 4)
        GTEST_SKIP() << "no way to make a folder unwritable here: the read-only rows did not run";
}

// The start-up marks caption the messages; no window shows them in its title, and the
// main window's caption is the file's name or empty.
TEST_F(StartTest, NoWindowTitleHoldsAStartUpMark)
{
    TTesselProgram p;
    ASSERT_TRUE(p.start({"tessel"}, options()));
    p.za422ridf->show();
    EXPECT_EQ(jy::ApplicationTitle(), "Splash1k");
    jy::ShowMessage("Com Port Invalid");
    ASSERT_FALSE(folder.messages.isEmpty());
    EXPECT_EQ(folder.messages.last().caption, "Splash1k");
    EXPECT_EQ(p.za422ridf->windowTitle(), "");
    QList<QWidget *> windows{p.za422ridf.get()};
    for (QObject *c : p.za422ridf->children())
        if (c->isWidgetType() && static_cast<QWidget *>(c)->isWindow())
            windows << static_cast<QWidget *>(c);
    ASSERT_EQ(windows.size(), 11);
    for (QWidget *window : windows)
        EXPECT_FALSE(shownwindowtitle(*window).contains("Splash"))
            << window->objectName().toStdString() << ": " << shownwindowtitle(*window).toStdString();
}

TEST_F(StartTest, OnlyAFirstArgumentDOrCapitalDShowsTheTrace)
{
    const std::pair<QStringList, bool> cases[] = {
        {{"tessel", "d"}, true},   {{"tessel", "D"}, true},      {{"tessel", "dd"}, false},
        {{"tessel", "-d"}, false}, {{"tessel", "x", "d"}, false}, {{"tessel"}, false},
    };
    for (const auto &[args, shown] : cases) {
        TTesselProgram p;
        ASSERT_TRUE(p.start(args, options()));
        p.za422ridf->show();
        EXPECT_EQ(!p.Downloadf->Memo1->isHidden(), shown) << args.join(' ').toStdString();
    }
}

TEST_F(StartTest, ClosingTheMainWindowEndsTheProgramWithZero)
{
    bool closed = false;
    QTimer::singleShot(300, [&] {
        if (QWidget *w = JyMainForm()) {
            closed = true;
            w->close();
        }
    });
    EXPECT_EQ(TesselMain({"tessel"}, options()), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(QFileInfo(folder.path("za422rid.ini")).size(), 524);
}

// What the program said, less the port of this machine that may not open.
QStringList said(const QStringList &texts)
{
    QStringList t = texts;
    t.removeAll("Com Port Invalid");
    return t;
}

// Enough of a file to tell that nothing wrote to it or replaced it.
struct FileStamp {
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    QByteArray head;
    static FileStamp of(const QString &path)
    {
        FileStamp s;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return s;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s.head = f.read(4096);
        return s;
    }
    bool operator==(const FileStamp &o) const
    {
        return ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec && head == o.head;
    }
};

// A settings file far larger than any the program writes, through a whole run: refused
// unread with its name and size, the program runs on (the system's close message cannot save
// over it; File > Close ends it), and afterwards it is the same file, byte for byte. Without
// its default file the program does not start.
TEST_F(StartTest, ASettingsFileOverTheSizeLimitIsRefusedAndKeptThroughTheRun)
{
    const QByteArray inihead = "[App]\r\nExe=tessel\r\n[Current]\r\n<FORM>za422ridf_FLeft=10\r\n";
    const QByteArray defhead = ProgramFolder::read(folder.path("tessel.def"));
    struct Case {
        const char *name;
        bool ini;   // else the default file is the big one
        qint64 size;
    };
    const Case cases[] = {
        {"4 GiB settings file", true, qint64(4) << 30},
        {"settings file one byte over", true, (qint64(1) << 20) + 1},
        {"4 GiB default file", false, qint64(4) << 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString big = folder.path(c.ini ? "tessel.ini" : "tessel.def");
        const QByteArray head = c.ini ? inihead : defhead;
        ProgramFolder::write(big, head);
        ASSERT_TRUE(QFile::resize(big, c.size));
        const FileStamp before = FileStamp::of(big);
        ASSERT_EQ(before.head, head + QByteArray(4096 - head.size(), 0));
        folder.messages.clear();
        QStringList atstart, atclose;
        bool ran = false;
        // Bound to this case: where the program does not start, it must not fire in a later one.
        QObject thiscase;
        QTimer::singleShot(300, &thiscase, [&] {
            auto *w = qobject_cast<TJyForm *>(JyMainForm());
            if (!w || !w->isVisible())
                return;
            ran = true;
            atstart = said(folder.texts());
            folder.messages.clear();
            w->winId();
            QCloseEvent close;
            QCoreApplication::sendEvent(w->windowHandle(), &close);
            atclose = folder.texts();
            if (w->isVisible())
                w->close();
        });
        EXPECT_EQ(TesselMain({"tessel"}, options()), 0);
        const QString why = QStringLiteral(": too large (%1 bytes, more than 1048576)").arg(c.size);
        if (c.ini) {
            EXPECT_TRUE(ran);
            EXPECT_EQ(atstart, QStringList{"Settings file cannot be read:\r" + big + why});
            EXPECT_EQ(atclose, QStringList{"Unable to write to " + big});
            EXPECT_EQ(QFileInfo(folder.path("za422rid.ini")).size(), 524);
        } else {
            EXPECT_FALSE(ran);
            EXPECT_EQ(said(folder.texts()), QStringList{"Default settings file cannot be read:\r" + big + why});
            EXPECT_FALSE(QFileInfo::exists(folder.path("tessel.ini")));
            EXPECT_FALSE(QFileInfo::exists(folder.path("za422rid.ini")));
        }
        EXPECT_TRUE(FileStamp::of(big) == before);
        // The program's own small files again for the next case.
        QFile::remove(folder.path("tessel.ini"));
        QFile::remove(folder.path("za422rid.ini"));
        ProgramFolder::write(folder.path("tessel.def"), defhead);
    }
}

// za422rid.ini that is no regular file: the start-up never waits in it, says once what is
// wrong, and goes on with the defaults; nothing replaces it, at the first showing, at a
// change of keyboard type or at the close.
TEST_F(StartTest, ASettingsRecordThatIsNoRegularFileDoesNotHoldTheStartUp)
{
    const QString record = folder.path("za422rid.ini");
    for (const char *what : {"FIFO", "folder"}) {
        SCOPED_TRACE(what);
        std::unique_ptr<TFifoWatch> fifo;
        if (QByteArray(what) == "FIFO") {
            fifo = std::make_unique<TFifoWatch>(record);
            ASSERT_TRUE(fifo->made);
        } else {
            ASSERT_TRUE(QDir(folder.dir.path()).mkdir("za422rid.ini"));
        }
        folder.messages.clear();
        QStringList atstart, later;
        QString caption = "<not shown>";
        int com = 0;
        QTimer::singleShot(300, [&] {
            auto *w = qobject_cast<Tza422ridf *>(JyMainForm());
            if (!w || !w->isVisible())
                return;
            atstart = said(folder.texts());
            caption = w->windowTitle();
            com = w->st.kbdsettings.comnumber();
            folder.messages.clear();
            w->MonitorControl1->trigger();
            w->mcnctrl->trigger();
            w->close();
            later = folder.texts();
        });
        EXPECT_EQ(TesselMain({"tessel"}, options()), 0);
        EXPECT_EQ(atstart, QStringList{record + " is not a regular file"});
        EXPECT_EQ(caption, "");
        EXPECT_EQ(com, 1);   // the defaults
        EXPECT_EQ(later, QStringList{});
        if (fifo) {
            EXPECT_FALSE(fifo->released);
            EXPECT_TRUE(fifo->stillfifo());
            fifo.reset();
            QFile::remove(record);
        } else {
            EXPECT_TRUE(QFileInfo(record).isDir());
            EXPECT_TRUE(QDir(folder.dir.path()).rmdir("za422rid.ini"));
        }
    }
}

// Something under the lock's name that no running copy made and no lock can be is neither
// waited in nor read whole: a real lock takes its place. A second copy from the same folder
// then says the first is running, so it never saves its own image of the key file over the
// first's changes.
TEST_F(StartTest, ALockNameHoldingNoLockGivesWayToARealLock)
{
    const QString keys = folder.path("keys.bin");
    for (const char *kind : TNotALock::kinds) {
        SCOPED_TRACE(kind);
        ProgramFolder::write(keys, QByteArray(484, 0));
        const TNotALock notlock(lockdir.filePath("tessel"), kind);
        ASSERT_TRUE(notlock.made);
        folder.messages.clear();
        splashes = 0;
        TTesselProgram first;
        ASSERT_TRUE(first.start({"tessel"}, options()));
        first.za422ridf->show();
        folder.files.push_back(keys);
        first.za422ridf->Open1Click();
        EXPECT_EQ(first.state.kbdsettings.curfile(), keys);
        EXPECT_TRUE(folder.messages.isEmpty()) << folder.messages.value(0).text.toStdString();
        notlock.expectALockInItsPlace();

        TTesselProgram second;
        EXPECT_FALSE(second.start({"tessel"}, options()));
        EXPECT_FALSE(second.za422ridf);
        EXPECT_EQ(splashes, 1);
        ASSERT_EQ(folder.messages.size(), 1);
        EXPECT_EQ(folder.messages[0].text, "The Tessel driver is already running.");
        EXPECT_EQ(folder.messages[0].caption, "TESSEL");

        // Set > ZK/QK Macro > B to 22 in the first, and Save: the file holds the first's work.
        JyDlgHooks().entry = [](int, const QString &, const QString &, const QString &, QString &value) {
            value = "22";
            return 1;
        };
        first.za422ridf->Macro[1]->trigger();
        JyDlgHooks().entry = nullptr;
        EXPECT_EQ(first.za422ridf->Save1Click(), Tza422ridf::TSave::Saved);
        EXPECT_EQ(ProgramFolder::read(keys).mid(TMachineKbd::macrosOffset, 3), QByteArray("\0\x16\0", 3));
    }
}

} // namespace
