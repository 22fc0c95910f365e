// The start-up of the program: one instance, the splash, the windows, the first argument.

#include "tesselprogram.h"

#include "JyAppU.h"
#include "JyeButton.h"
#include "SelfunctionU.h"
#include "downloadu.h"
#include "kbdsim.h"
#include "programfolder.h"
#include "windowtitle.h"
#include "za422ridu.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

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
    qunsetenv("JY_COM1");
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

// A lock that cannot be made at all (the runtime folder cannot take the file) is no
// running copy: the program starts without it.
TEST_F(StartTest, ALockThatCannotBeMadeDoesNotKeepTheProgramFromStarting)
{
    ProgramFolder::write(lockdir.filePath("file"), "not a folder");
    TTesselStartOptions o = options();
    o.lockDir = lockdir.filePath("file/run");
    TTesselProgram p;
    ASSERT_TRUE(p.start({"tessel"}, o));
    EXPECT_TRUE(folder.messages.isEmpty()) << folder.messages.value(0).text.toStdString();
    EXPECT_TRUE(p.za422ridf);
    EXPECT_EQ(splashes, 1);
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

} // namespace
