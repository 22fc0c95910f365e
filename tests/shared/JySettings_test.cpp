/*
 * Tests the start and close of the settings file and the form base class that saves window state
 * into it. SettingsTest points the program path into a temporary folder and records dialog
 * messages, program ends and error reports through hooks, so CreateSettingsFile, CloseSettingsFile
 * and forms run on real files without showing windows or ending the run. FormTest adds a valid
 * default and settings file. It checks that the first form creates the shared SettingsFile and
 * that a close message to the main form saves every form under Current and then releases it. It
 * also covers system commands that save first and the auto-hiding title bar driven by hit tests
 * and hover counts. TearDown deletes forms and the settings object so each test starts without
 * them.
 */
#include "JySettings.h"

#include "JyDialog.h"
#include "messages.h"
#include "ordinaryuser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <sys/stat.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Real files in a temporary folder; messages, the end of the program and error reports
// are recorded instead of shown.
class SettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Texts given to the dialog message hook, in the order shown.
    QStringList messages;
    // Texts given to the message box hook, used for error reports.
    QStringList errors;
    // Counts calls of the terminate hook, which stands where the program would otherwise end.
    int terminations = 0;

    // The settings files sit beside the program path and share its name, so pointing
    // SettingsExePath at exe makes the code under test use ini() and def() in this folder.
    QString exe() const { return dir.filePath(QStringLiteral("tessel")); }
    QString ini() const { return dir.filePath(QStringLiteral("tessel.ini")); }
    QString def() const { return dir.filePath(QStringLiteral("tessel.def")); }

    void SetUp() override
    {
        SettingsExePath() = exe();
        JyDlgHooks().message = [this](const QString &t) { messages << t; };
        JyTerminateHook() = [this] { ++terminations; };
        // The flag is global and a case that ends the program sets it, so it is cleared here and
        // again in TearDown.
        JyTerminateRequested() = false;
        // Error reports are only recorded and always answered with OK.
        jy::MessageBoxHook() = [this](const QString &t, const QString &, const QString &, int) {
            errors << t;
            return jy::IDOK;
        };
    }
    void TearDown() override
    {
        // Deleting the object and clearing the pointer leaves nothing for the next test, whose
        // first form or CreateSettingsFile then builds a new one.
        delete SettingsFile.data();
        SettingsFile = nullptr;
        JyDlgHooks().message = nullptr;
        JyTerminateHook() = nullptr;
        JyTerminateRequested() = false;
        jy::MessageBoxHook() = nullptr;
        SettingsExePath().clear();
    }

    static void put(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray get(const QString &path)
    {
        QFile f(path);
        // A missing file gives an empty array, so an absent default file compares equal to itself
        // before and after.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString missingMessage() const
    {
        // The \r is the line break inside the message text.
        return QStringLiteral("Default settings file is missing:\rDownload a replacement from ")
            + SettingsDownloadAddress();
    }
    QString invalidMessage() const
    {
        return QStringLiteral("Default settings file is invalid.\rDownload a replacement from ")
            + SettingsDownloadAddress();
    }
};

// The smallest default file that passes: an App section whose Exe matches the program name, and
// the factory default user.
const QByteArray ValidDef = "[App]\nExe=tessel\n[USER\\<FACTORY DEFAULT>]\nName=Factory\n";

TEST_F(SettingsTest, ConstructionChecksAndSeedsTheFiles)
{
    struct Case {
        const char *name;
        QByteArray ini;   // null: no file
        QByteArray def;
        QStringList messages;
        bool ends;
        QByteArray iniAfter;   // null: still no file
        QStringList users;
    };
    // A comment, empty values, a blank line and an Other section, none of which may reach the
    // seeded settings file.
    const QByteArray seedDef =
        "; defaults\n[App]\nExe=tessel\nEmpty=\nMultiDisplay=1\n\n"
        "[USER\\<FACTORY DEFAULT>]\nPass=secret\nBlank=\nLevel=3\n[Other]\nx=1\n";
    // Shown when a settings file exists but fails the check; the program goes on and the file
    // stays as it was.
    const QString corrupted = QStringLiteral("Settings file may be corrupted");
    // The cases show the Exe name compared without letter case and a present settings file kept
    // byte for byte. Seeding writes the App section as APP. A default file that is missing or
    // fails the check ends the program, even beside a good settings file.
    const Case cases[] = {
        {"Exe in other letter case is this program's", "[App]\nExe=TESSEL\n", ValidDef, {}, false,
         "[App]\nExe=TESSEL\n", {}},
        {"no App section is foreign", "[USER\\Ann]\nx=1\n", ValidDef, {corrupted}, false,
         "[USER\\Ann]\nx=1\n", {"Ann"}},
        {"App without Exe is foreign", "[App]\nMultiDisplay=1\n", ValidDef, {corrupted}, false,
         "[App]\nMultiDisplay=1\n", {}},
        {"other program's settings file", "[App]\nExe=download\n", ValidDef, {corrupted}, false,
         "[App]\nExe=download\n", {}},
        {"seeding copies APP and the factory user, Pass included, no empty values", QByteArray(),
         seedDef, {}, false,
         "[APP]\nExe=tessel\nMultiDisplay=1\n[USER\\<FACTORY DEFAULT>]\nPass=secret\nLevel=3\n",
         {"<FACTORY DEFAULT>"}},
        {"missing default file ends the program", QByteArray(), QByteArray(), {missingMessage()},
         true, QByteArray(), {}},
        {"foreign default file ends the program", QByteArray(), "[App]\nExe=download\n",
         {invalidMessage()}, true, QByteArray(), {}},
        {"default file without Exe is foreign", QByteArray(), "[Setup]\nExe=tessel\n",
         {invalidMessage()}, true, QByteArray(), {}},
        {"both foreign: two messages, nothing changed", "[App]\nExe=other\n", "[App]\nExe=x\n",
         {corrupted, invalidMessage()}, true, "[App]\nExe=other\n", {}},
        {"missing default beside a good settings file", "[App]\nExe=tessel\n[USER\\Ann]\n",
         QByteArray(), {missingMessage()}, true, "[App]\nExe=tessel\n[USER\\Ann]\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed so each case starts from only what it lists.
        QFile::remove(ini());
        QFile::remove(def());
        if (!c.ini.isNull())
            put(ini(), c.ini);
        if (!c.def.isNull())
            put(def(), c.def);
        const QByteArray defBefore = get(def());
        messages.clear();
        terminations = 0;
        JyTerminateRequested() = false;

        // The messages come in the listed order: the settings file is judged before the default
        // file, as the case with both foreign shows.
        CreateSettingsFile();
        // The object exists even when the program is to end.
        ASSERT_TRUE(SettingsFile);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(terminations, c.ends ? 1 : 0);
        // The hook replaces the real end, but the requested flag is set all the same.
        EXPECT_EQ(JyTerminateRequested(), c.ends);
        if (c.iniAfter.isNull()) {
            EXPECT_FALSE(QFile::exists(ini()));
        } else {
            EXPECT_EQ(get(ini()), c.iniAfter);
        }
        EXPECT_EQ(get(def()), defBefore);   // only ever read
        EXPECT_EQ(SettingsFile->Users, QStringList(c.users));
        if (!c.ends && c.ini.isNull()) {
            // A freshly seeded file passes the same check with result 1.
            EXPECT_EQ(SettingsFile->CheckFile(*SettingsFile->IniFile), 1);
        }
        // No other file, such as one left over from seeding, remains in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(),
                  int(!c.def.isNull()) + int(!c.iniAfter.isNull()));
        delete SettingsFile.data();
    }
}

// MultiDisplay is read as an integer and is true when non-zero; a missing key, "yes" and an empty
// value all give false.
TEST_F(SettingsTest, MultiDisplayIsAnIntegerNonZeroTrue)
{
    put(def(), ValidDef);
    struct Case { const char *value; bool expected; } cases[] = {
        {nullptr, false}, {"0", false}, {"1", true}, {"-1", true}, {"0x0", false},
        {"0x10", true}, {"yes", false}, {"", false},
    };
    for (const Case &c : cases) {
        QByteArray text = "[App]\nExe=tessel\n";
        if (c.value)
            text += QByteArray("MultiDisplay=") + c.value + "\n";
        put(ini(), text);
        // A new object per case reads the file just written.
        TJySettingsFile s(nullptr, exe());
        EXPECT_EQ(s.MultiDisplay, c.expected) << (c.value ? c.value : "absent");
    }
}

TEST_F(SettingsTest, ListUsersTakesTheNamesBehindUser)
{
    put(def(), ValidDef);
    put(ini(), "[App]\nExe=tessel\n[USER\\Alice]\n[user\\Bob]\nPass=x\n[Setup]\n[USER\\]\n"
               "[Old USER\\Carl]\n[USERS]\n");
    TJySettingsFile s(nullptr, exe());
    EXPECT_EQ(s.Users, QStringList({"Alice", "Bob", "USER\\", "Carl"}));
    put(ini(), "[App]\nExe=tessel\n");
    // ListUsers reads the file again and replaces Users as well as returning the list.
    EXPECT_TRUE(s.ListUsers().isEmpty());
    EXPECT_TRUE(s.Users.isEmpty());
}

TEST_F(SettingsTest, CopySectionLeavesOutPassOnlyWhenAsked)
{
    put(def(), ValidDef);
    put(ini(), "[App]\nExe=tessel\n");
    TJySettingsFile s(nullptr, exe());
    const QString src = dir.filePath(QStringLiteral("src.ini"));
    put(src, "[U]\nName=Ann\nPass=pw\nEmpty=\nUrl=a=b\n[L]\npass=lower\n");
    TJyIniFile source(src);
    TJyIniFile target(dir.filePath(QStringLiteral("dst.ini")));
    // The source section is found in any letter case and written under the target name; with
    // false, Pass is left out, empty values are not copied, and a value holding '=' is copied
    // whole.
    s.CopySection(source, "u", target, "Copy", false);
    // Only Pass with this spelling is left out, so pass in lower case is copied.
    s.CopySection(source, "L", target, "Lower", false);   // letter case counts
    EXPECT_EQ(get(target.FileName()), QByteArray("[Copy]\nName=Ann\nUrl=a=b\n[Lower]\npass=lower\n"));
    // With true, Pass is copied too.
    s.CopySection(source, "U", target, "All", true);
    EXPECT_EQ(target.ReadSectionValues("All"), QStringList({"Name=Ann", "Pass=pw", "Url=a=b"}));
    const QByteArray before = get(target.FileName());
    // An absent source section writes nothing, not even a header.
    s.CopySection(source, "Absent", target, "Nothing", true);
    EXPECT_EQ(get(target.FileName()), before);
}

TEST_F(SettingsTest, TerminateLeavesTheLoopAtItsNextTurn)
{
    // With no hook the real termination runs.
    JyTerminateHook() = nullptr;
    JyApplicationTerminate();
    EXPECT_TRUE(JyTerminateRequested());
    QEventLoop loop;
    // An exit code of 7 would show the loop ran until this timer.
    QTimer::singleShot(60000, &loop, [&] { loop.exit(7); });   // only if the end never came
    // The loop starts after the request and still ends with 0 at its first turn.
    EXPECT_EQ(loop.exec(), 0);
}

TEST_F(SettingsTest, RefusedSeedingEndsTheCreationWithTheError)
{
    put(def(), ValidDef);
    // A folder named like the settings file makes the seeding write fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("tessel.ini"));
    try {
        CreateSettingsFile();
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_EQ(e.Text, QStringLiteral("Unable to write to ") + ini());
    }
    // SettingsFile stays empty after the exception.
    EXPECT_FALSE(SettingsFile);
    // A form's constructor tries again to create the settings object and raises the same
    // exception; the form is not registered and no main form is set.
    EXPECT_THROW(new TJyForm(), EIniFileException);
    EXPECT_TRUE(TJyForm::Forms().isEmpty());
    EXPECT_EQ(JyMainForm(), nullptr);
}

TEST_F(SettingsTest, SettingsFileThatCannotBeReadKeepsEveryByteThroughStartAndClose)
{
    put(def(), ValidDef);
    // Holds a password and saved form keys, all of which must come through unchanged.
    const QByteArray old = "[App]\nExe=tessel\nMultiDisplay=1\n[USER\\Alice]\nPass=secret\n"
                           "[Current]\n<FORM>za422ridf_FLeft=10\n<FORM>za422ridf_FState=1\n";
    put(ini(), old);
    // Write but no read right, as the user the check runs as.
    for (const QString &p : {dir.path(), ini(), def()})
        ASSERT_TRUE(ordinaryuser::give(p));
    // Write permission only for the owner, so the other user cannot read the file.
    ASSERT_TRUE(QFile::setPermissions(ini(), QFileDevice::WriteOwner));
    const std::optional<QByteArray> seen = ordinaryuser::run(dir.path(), [this] {
        CreateSettingsFile();
        // Messages and the termination count are gathered inside the run so they can be compared
        // afterwards.
        QByteArray out = messages.join('|').toUtf8();
        out += " terminated=" + QByteArray::number(terminations);
        try {
            CloseSettingsFile();
            out += " closed";
        } catch (const EIniFileException &e) {
            out += " raised=" + e.Text.toUtf8();
        }
        return out;
    });
    // Read permission is given back so get() can compare the bytes.
    QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!seen)
        GTEST_SKIP() << "no ordinary user who can reach the test folder";
    // Said to be unreadable, not corrupted; the write at the close is refused.
    EXPECT_EQ(*seen, "Settings file cannot be read:\r" + ini().toUtf8() + ": Permission denied terminated=0 raised=Unable to write to "
                         + ini().toUtf8());
    EXPECT_EQ(get(ini()), old);
    // Only the two files remain; nothing was put beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"tessel.def", "tessel.ini"}));
}

// A settings file far larger than any the program writes is refused like an unreadable one,
// named with its size, and never written over; without its defaults the program ends.
TEST_F(SettingsTest, SettingsFilesOverTheSizeLimitAreRefusedUnreadAndKept)
{
    const QByteArray head = "[App]\nExe=tessel\n[USER\\<FACTORY DEFAULT>]\nName=Factory\n";
    // 4 GiB; over is the 1 MiB limit plus one byte.
    const qint64 huge = qint64(4) << 30;
    const qint64 over = (qint64(1) << 20) + 1;
    const auto reason = [](qint64 size) {
        return QStringLiteral(": too large (%1 bytes, more than 1048576)").arg(size);
    };
    struct Case {
        const char *name;
        bool bigIni;   // else the default file is the big one
        qint64 size;
    };
    const Case cases[] = {
        {"4 GiB settings file", true, huge},
        {"settings file one byte over", true, over},
        {"4 GiB default file", false, huge},
        {"default file one byte over", false, over},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini());
        QFile::remove(def());
        // big names whichever file the case makes too large; the default file always starts as
        // ValidDef.
        const QString big = c.bigIni ? ini() : def();
        put(def(), ValidDef);
        // head is the content of ValidDef, so the file would pass its check if it were read.
        put(big, head);
        ASSERT_TRUE(QFile::resize(big, c.size));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(big).constData(), &before), 0);
        messages.clear();
        terminations = 0;
        JyTerminateRequested() = false;

        CreateSettingsFile();
        ASSERT_TRUE(SettingsFile);
        if (c.bigIni) {
            // A settings file that is too large is only reported; the program goes on.
            EXPECT_EQ(messages, QStringList{"Settings file cannot be read:\r" + ini() + reason(c.size)});
            EXPECT_EQ(terminations, 0);
            // The close writes nothing over it.
            EXPECT_THROW(CloseSettingsFile(), EIniFileException);
        } else {
            EXPECT_EQ(messages, QStringList{"Default settings file cannot be read:\r" + def() + reason(c.size)});
            // A default file that is too large ends the program, as a missing one does.
            EXPECT_EQ(terminations, 1);
            EXPECT_FALSE(QFile::exists(ini()));   // nothing seeded
        }
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(big).constData(), &after), 0);
        // The same inode, size and modification time show the file was neither replaced nor
        // rewritten.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, c.size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The head is still at the start of the file.
        EXPECT_EQ(f.read(head.size()), head);
        delete SettingsFile.data();
        SettingsFile = nullptr;
    }
}

TEST_F(SettingsTest, CloseWithoutObjectDoesNothing)
{
    ASSERT_FALSE(SettingsFile);
    // With no object, closing neither writes nor creates the settings file.
    CloseSettingsFile();
    EXPECT_FALSE(QFile::exists(ini()));
}

// ---- Forms -----------------------------------------------------------------------------------

class TestForm : public TJyForm
{
public:
    // Builds the base form with no parent and the given description, then records what the derived
    // constructor sees.
    explicit TestForm(const TJyFormDescription &d = {}, bool withMenu = false) : TJyForm(nullptr, d)
    {
        // The derived form's own creation: the settings object is already there.
        settingsAtCreate = SettingsFile.data();
        TrackPointer = false;
        // The menu is optional so forms can be tried with and without a menu bar under auto-hide.
        if (withMenu)
            menuBar()->addMenu(QStringLiteral("&File"));
        setCentralWidget(new QLabel(QStringLiteral("client")));
    }
    // Lets a test decide whether the form counts as active, which the hit-test rules depend on.
    bool IsActiveForm() const override { return active; }
    void closeEvent(QCloseEvent *e) override
    {
        ++closes;
        // Recorded before the base handler runs: false after a close message shows that the
        // settings were already saved and released before this handler was called.
        settingsAtClose = !SettingsFile.isNull();
        TJyForm::closeEvent(e);
    }
    int closes = 0;
    bool settingsAtClose = false;
    TJySettingsFile *settingsAtCreate = nullptr;
    bool active = true;
};

class FormTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Every form test starts from a valid pair of files, so creating the first form shows no
        // message and does not end the program.
        put(def(), ValidDef);
        put(ini(), "[App]\nExe=tessel\n");
    }
    void TearDown() override
    {
        // Forms are deleted before the settings object that the base TearDown deletes.
        qDeleteAll(TJyForm::Forms());
        SettingsTest::TearDown();
    }
    // The system's close message (not a direct close()).
    static void systemClose(QWidget *w)
    {
        // winId creates the native window, without which windowHandle() would be null.
        w->winId();
        QCloseEvent ev;
        // Sent to the QWindow, the way the system's close arrives, rather than through
        // QWidget::close.
        QCoreApplication::sendEvent(w->windowHandle(), &ev);
    }
    // A new reader each time, so the result is what is on disk.
    QStringList current() const { return TJyIniFile(ini()).ReadSectionValues("Current"); }
    // The position and size keys of a normal form, from its window rectangle.
    static QStringList normalKeys(const QString &n, const QRect &r, bool size = true)
    {
        // Keys in the order they are written: left, top and state 1, then width and height unless
        // size is false.
        QStringList keys = {QStringLiteral("<FORM>%1_FLeft=%2").arg(n).arg(r.left()),
                            QStringLiteral("<FORM>%1_FTop=%2").arg(n).arg(r.top()),
                            QStringLiteral("<FORM>%1_FState=1").arg(n)};
        if (size)
            keys << QStringLiteral("<FORM>%1_FWidth=%2").arg(n).arg(r.width())
                 << QStringLiteral("<FORM>%1_FHeight=%2").arg(n).arg(r.height());
        return keys;
    }
    static QStringList tailKeys(const QString &n, bool visible, bool autoHide = false)
    {
        // Every saved form ends with these four keys; visible and auto-hide are written as 1 or 0.
        return {QStringLiteral("<FORM>%1_FontSize=8").arg(n),
                QStringLiteral("<FORM>%1_FontName=MS Sans Serif").arg(n),
                QStringLiteral("<FORM>%1_FVisible=%2").arg(n).arg(visible ? 1 : 0),
                QStringLiteral("<FORM>%1_FAutoHideTitleBar=%2").arg(n).arg(autoHide ? 1 : 0)};
    }
};

TEST_F(FormTest, FirstFormCreatesTheSettingsObjectBeforeItsOwnCreation)
{
    QObject *loadedWith = nullptr;
    TJySettingsFile *atLoaded = nullptr;
    TJyFormDescription d;
    // OnLoaded receives the form as sender and runs after the settings object exists.
    d.OnLoaded = [&](QObject *sender) {
        loadedWith = sender;
        atLoaded = SettingsFile.data();
    };
    auto *main = JyCreateForm<TestForm>(d);
    ASSERT_TRUE(SettingsFile);
    // The derived constructor body already sees the object, so it was made inside the base
    // constructor of the first form.
    EXPECT_EQ(main->settingsAtCreate, SettingsFile.data());
    EXPECT_EQ(atLoaded, SettingsFile.data());
    EXPECT_EQ(loadedWith, main);
    EXPECT_EQ(JyMainForm(), main);
    // SavedWindowProc is set while no title-bar hook is installed, since auto-hide is off.
    EXPECT_TRUE(main->SavedWindowProc);
    EXPECT_FALSE(main->TitleBarWndProcInstalled());
    // The object's parent is the application, not the form whose creation made it.
    EXPECT_EQ(SettingsFile->parent(), QCoreApplication::instance());

    TJySettingsFile *first = SettingsFile.data();
    // A second form reuses the same object and leaves the main form as it was; Forms lists forms
    // in creation order.
    auto *second = JyCreateForm<TestForm>();
    EXPECT_EQ(SettingsFile.data(), first);
    EXPECT_EQ(JyMainForm(), main);
    EXPECT_EQ(TJyForm::Forms(), QList<TJyForm *>({main, second}));
}

TEST_F(FormTest, MainWindowCloseMessageSavesEveryFormAndReleases)
{
    auto *main = JyCreateForm<TestForm>();
    main->setObjectName("za422ridf");
    main->setGeometry(40, 50, 300, 200);
    main->show();
    TJyFormDescription dialog;
    dialog.BorderStyle = bsDialog;
    auto *dlg = JyCreateForm<TestForm>(dialog);
    dlg->setObjectName("dlg");
    dlg->setGeometry(7, 8, 100, 60);
    auto *big = JyCreateForm<TestForm>();
    big->setObjectName("big");
    big->showMaximized();
    ASSERT_TRUE(big->isMaximized());

    const QRect mainRect = main->frameGeometry();
    ASSERT_EQ(main->geometry(), QRect(40, 50, 300, 200));
    // A close message to the main window, the only road that saves.
    systemClose(main);
    // The main window's own close handler runs after the base class's part.
    EXPECT_EQ(main->closes, 1);
    EXPECT_FALSE(main->settingsAtClose);
    // The object is released after the save.
    EXPECT_FALSE(SettingsFile);
    EXPECT_FALSE(main->isVisible());
    // Every form is saved in creation order. The main form is saved with its frame rectangle. The
    // dialog-bordered form gets position only and FVisible 0, as it was never shown. The maximised
    // form gets FState=3 and no position or size.
    EXPECT_EQ(current(), normalKeys("za422ridf", mainRect) + tailKeys("za422ridf", true)
                             + normalKeys("dlg", QRect(7, 8, 100, 60), false) + tailKeys("dlg", false)
                             + QStringList({"<FORM>big_FState=3"}) + tailKeys("big", true));
    // The App section is left in place by the save.
    EXPECT_EQ(TJyIniFile(ini()).ReadString("App", "Exe", {}), QStringLiteral("tessel"));

    // A second close message: nothing written, nothing fails.
    const QByteArray after = get(ini());
    main->show();
    // With no settings object left, the second close saves nothing.
    systemClose(main);
    EXPECT_EQ(get(ini()), after);
    // The second close makes no error report either.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FormTest, ForeignSettingsFileBecomesOwnAfterCloseMessage)
{
    put(ini(), "[Setup]\nx=1\n");
    auto *main = JyCreateForm<TestForm>();
    // The foreign file brings the warning at creation but does not end the program.
    EXPECT_EQ(messages, QStringList({"Settings file may be corrupted"}));
    main->show();
    systemClose(main);
    // After the close message has saved into it, the file passes the check with result 1.
    TJySettingsFile again(nullptr, exe());
    EXPECT_EQ(again.CheckFile(*again.IniFile), 1);
}

TEST_F(FormTest, DirectCloseAndOtherFormsSkipTheSettings)
{
    auto *main = JyCreateForm<TestForm>();
    auto *other = JyCreateForm<TestForm>();
    main->show();
    other->show();
    const QByteArray before = get(ini());
    systemClose(other);            // not the main window: only closes
    EXPECT_FALSE(other->isVisible());
    EXPECT_TRUE(SettingsFile);
    main->close();                 // File > Close: no close message
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(SettingsFile);
    // Neither close changed the file.
    EXPECT_EQ(get(ini()), before);
}

TEST_F(FormTest, RefusedWriteAtCloseKeepsWindowAndObject)
{
    auto *main = JyCreateForm<TestForm>();
    main->show();
    QFile::remove(ini());
    // A folder takes the settings file's place so the save at close fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir("tessel.ini"));
    systemClose(main);
    // The failure comes as an error report carrying the writer's text.
    EXPECT_EQ(errors, QStringList({QStringLiteral("Unable to write to ") + ini()}));
    // The window stays open and the object is kept, so a later close can try again.
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(SettingsFile);
}

TEST_F(FormTest, SystemCommandsSaveTheStateBeforeTheCommand)
{
    // Only the exact minimise and maximise codes save; with low bits added the command is still
    // carried out without a save, and restore saves nothing.
    struct Case {
        const char *name;
        int command;
        bool saves;
        bool minimised, maximised;
    } cases[] = {
        {"minimise", SC_MINIMIZE, true, true, false},
        {"maximise", SC_MAXIMIZE, true, false, true},
        {"minimise with low bits set", SC_MINIMIZE + 2, false, true, false},
        {"maximise with low bits set", SC_MAXIMIZE + 1, false, false, true},
        {"restore", SC_RESTORE, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(ini(), "[App]\nExe=tessel\n");
        auto *f = JyCreateForm<TestForm>();
        f->setObjectName("f");
        f->setGeometry(10, 20, 200, 100);
        f->show();
        // The frame before the command is what the saved keys must show, with state 1.
        const QRect before = f->frameGeometry();
        f->WMSysCommand(c.command);
        EXPECT_EQ(f->isMinimized(), c.minimised);
        EXPECT_EQ(f->isMaximized(), c.maximised);
        if (c.saves) {
            EXPECT_EQ(current(), normalKeys("f", before) + tailKeys("f", true));
        } else {
            EXPECT_TRUE(current().isEmpty());
        }
        // Deleted in each case so every case starts with a single form.
        delete f;
    }
}

TEST_F(FormTest, SystemCommandWithoutSettingsStillCarriesOut)
{
    auto *f = JyCreateForm<TestForm>();
    // The settings object is gone but the form keeps working.
    delete SettingsFile.data();
    f->show();
    f->WMSysCommand(SC_MAXIMIZE);
    EXPECT_TRUE(f->isMaximized());
    // Nothing is saved when there is no object.
    EXPECT_TRUE(current().isEmpty());
}

TEST_F(FormTest, MaximiseSavesWithTheBarShown)
{
    // A form with a menu bar, made directly rather than through JyCreateForm.
    auto *f = new TestForm({}, true);
    f->setObjectName("f");
    f->setGeometry(100, 100, 400, 300);
    f->show();
    const QRect shown = f->frameGeometry();
    // Turning auto-hide on for a shown form hides the bar at once.
    f->SetAutoHideTitleBar(true);
    ASSERT_TRUE(f->TitleHidden);

    f->WMSysCommand(SC_MAXIMIZE);
    // The saved rectangle is the one with the bar shown, and the auto-hide flag is saved as 1.
    EXPECT_EQ(current(), normalKeys("f", shown) + tailKeys("f", true, true));
    EXPECT_TRUE(f->isMaximized());
    // Maximising brings the bar back and puts the saved menu on the window again.
    EXPECT_FALSE(f->TitleHidden);
    EXPECT_EQ(f->menuWidget(), f->SavedMenu.data());
}

TEST_F(FormTest, AutoHideFromDescriptionKeepsClientInPlace)
{
    TJyFormDescription d;
    d.AutoHideTitleBar = true;
    auto *f = new TestForm(d, true);
    QWidget *menu = f->menuWidget();
    f->setGeometry(100, 100, 400, 300);
    const int menuHeight = menu->sizeHint().height();
    EXPECT_FALSE(f->TitleHidden);   // not before the creation is finished
    f->show();                      // the first showing finishes it
    EXPECT_TRUE(f->TitleHidden);
    EXPECT_TRUE(f->TitleBarWndProcInstalled());
    EXPECT_EQ(f->menuWidget(), nullptr);
    EXPECT_EQ(f->SavedMenu.data(), menu);
    // Hiding takes the frame off and the menu off the window, keeping the menu in SavedMenu.
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    // The client area keeps its place on screen; the window moves down by the menu height, less
    // the 2-pixel border it keeps at the top.
    EXPECT_EQ(f->centralWidget()->mapToGlobal(QPoint(0, 0)), QPoint(100, 100 + menuHeight));
    EXPECT_EQ(f->geometry().top(), 100 + menuHeight - 2);   // the thin border it keeps

    // Touching the top edge of the active window brings caption and menu back.
    EXPECT_EQ(f->NCHitTest(QPoint(300, f->geometry().top())), HTMENU);
    // HTMENU at the top edge shows the bar, resets the count and puts the window back at its first
    // rectangle.
    EXPECT_EQ(f->HoverCount, 0);
    EXPECT_FALSE(f->TitleHidden);
    EXPECT_EQ(f->menuWidget(), menu);
    EXPECT_FALSE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f->geometry(), QRect(100, 100, 400, 300));
    EXPECT_EQ(f->centralWidget()->mapToGlobal(QPoint(0, 0)), QPoint(100, 100 + menuHeight));

    // Two messages in the client area are four counted hit tests: hidden again.
    const QPoint inside(300, 250);
    f->NCHitTest(inside);
    EXPECT_FALSE(f->TitleHidden);
    // A count of 2 after one message shows each NCHitTest in the client area counts twice.
    EXPECT_EQ(f->HoverCount, 2);
    f->NCHitTest(inside);
    // The fourth count hides the bar and sets the count back to 0.
    EXPECT_TRUE(f->TitleHidden);
    EXPECT_EQ(f->HoverCount, 0);

    // Clearing the property shows the bar and removes the hook.
    f->SetAutoHideTitleBar(false);
    // The bar is shown again once the property is cleared.
    EXPECT_FALSE(f->TitleHidden);
    EXPECT_FALSE(f->TitleBarWndProcInstalled());
    EXPECT_EQ(f->menuWidget(), menu);
}

TEST_F(FormTest, NothingHidesWhenMaximisedOrBorderless)
{
    TJyFormDescription d;
    d.AutoHideTitleBar = true;
    auto *maxed = new TestForm({}, true);
    maxed->showMaximized();
    maxed->SetAutoHideTitleBar(true);
    // A maximised form does not hide its bar when auto-hide is turned on.
    EXPECT_FALSE(maxed->TitleHidden);
    EXPECT_TRUE(maxed->menuWidget());

    d.BorderStyle = bsNone;
    auto *none = new TestForm(d, true);
    none->show();
    // A borderless form keeps its menu even with auto-hide in its description.
    EXPECT_FALSE(none->TitleHidden);
    EXPECT_TRUE(none->menuWidget());
}

// Client codes count only while the bar is shown. With BorderStopResize, side and bottom edges
// answer as client area. A top edge hides a shown bar, even on an inactive form, and keeps its
// code. On a hidden bar it answers as client area, showing the bar only when the form is active or
// AutoShowInactiveTitleBar is set.
TEST_F(FormTest, HitTestRules)
{
    struct Case {
        int code;
        bool hidden, active, showInactive, stopResize;
        int result;
        bool hiddenAfter;
        int countAfter;
    } cases[] = {
        // client area counts only while the bar is shown
        {HTCLIENT, false, true, false, false, HTCLIENT, false, 1},
        {HTNOWHERE, false, true, false, false, HTNOWHERE, false, 1},
        {HTCLIENT, true, true, false, false, HTCLIENT, true, 0},
        // sizing edges answer as client area with BorderStopResize
        {HTLEFT, false, true, false, true, HTCLIENT, false, 0},
        {HTRIGHT, false, true, false, true, HTCLIENT, false, 0},
        {HTBOTTOM, false, true, false, true, HTCLIENT, false, 0},
        {HTBOTTOMLEFT, true, true, false, true, HTCLIENT, true, 0},
        {HTBOTTOMRIGHT, false, true, false, true, HTCLIENT, false, 0},
        {HTLEFT, false, true, false, false, HTLEFT, false, 0},
        {HTBOTTOMRIGHT, false, true, false, false, HTBOTTOMRIGHT, false, 0},
        // top edges: shown -> hide, result unchanged; hidden -> show if active, HTCLIENT
        {HTTOP, false, true, false, false, HTTOP, true, 0},
        {HTTOPLEFT, false, false, false, true, HTTOPLEFT, true, 0},
        {HTBORDER, false, true, false, false, HTBORDER, true, 0},
        {HTTOP, true, true, false, false, HTCLIENT, false, 0},
        {HTTOPRIGHT, true, false, false, false, HTCLIENT, true, 0},
        {HTTOPRIGHT, true, false, true, false, HTCLIENT, false, 0},
        {HTBORDER, true, true, false, true, HTCLIENT, false, 0},
        // the rest is left alone
        {HTCAPTION, false, true, false, true, HTCAPTION, false, 0},
        {HTMENU, true, true, false, true, HTMENU, true, 0},
        {HTMAXBUTTON, false, true, false, true, HTMAXBUTTON, false, 0},
        {19, true, true, true, true, 19, true, 0},
        {-2, false, true, true, true, -2, false, 0},
    };
    TJyFormDescription d;
    d.AutoHideTitleBar = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " hidden " << c.hidden << " active "
                                        << c.active << " inactive-show " << c.showInactive
                                        << " stop " << c.stopResize);
        auto *f = new TestForm(d, true);
        f->setGeometry(100, 100, 400, 300);
        f->show();
        // A form with auto-hide is hidden after showing, so ShowTitleBar gives the cases that
        // start with the bar shown.
        if (!c.hidden)
            f->ShowTitleBar();
        ASSERT_EQ(f->TitleHidden, c.hidden);
        f->active = c.active;
        f->AutoShowInactiveTitleBar = c.showInactive;
        f->BorderStopResize = c.stopResize;
        // WMNCHitTest takes a hit code and returns the code to use, changing the bar and count on
        // the way.
        EXPECT_EQ(f->WMNCHitTest(c.code), c.result);
        EXPECT_EQ(f->TitleHidden, c.hiddenAfter);
        EXPECT_EQ(f->HoverCount, c.countAfter);
        delete f;
    }
}

TEST_F(FormTest, HoverTickHidesOnTheFourthCount)
{
    TJyFormDescription d;
    d.AutoHideTitleBar = true;
    auto *f = new TestForm(d, true);
    f->show();
    // Starts with the bar shown and the count at 0.
    f->ShowTitleBar();
    for (int i = 1; i <= 3; ++i) {
        f->HoverTick();
        EXPECT_EQ(f->HoverCount, i);
        EXPECT_FALSE(f->TitleHidden);
    }
    f->HoverTick();
    EXPECT_EQ(f->HoverCount, 0);
    EXPECT_TRUE(f->TitleHidden);
    // The count survives a bar shown by another road.
    f->HoverTick();   // hidden: counting goes on all the same
    f->ShowTitleBar();
    // ShowTitleBar leaves the count as it was.
    EXPECT_EQ(f->HoverCount, 1);
}

TEST_F(FormTest, HitCodesFromThePointer)
{
    auto *f = new TestForm({}, true);
    f->setGeometry(100, 100, 400, 300);
    f->show();
    const QRect r = f->frameGeometry();
    // The menu bar starts at the top of the client geometry, 100.
    const int menuBottom = 100 + f->menuWidget()->height();
    // Corners reach along the edges: 2 pixels in and 10 up from the bottom is still HTBOTTOMLEFT,
    // while 8 pixels in from the left is client area.
    struct Case { QPoint p; int code; } cases[] = {
        {{r.left() - 1, 250}, HTNOWHERE}, {{300, 250}, HTCLIENT}, {{300, menuBottom - 2}, HTMENU},
        {{r.left(), 250}, HTLEFT}, {{r.right(), 250}, HTRIGHT}, {{300, r.bottom()}, HTBOTTOM},
        {{300, r.top()}, HTTOP}, {{r.left() + 1, r.top() + 1}, HTTOPLEFT},
        {{r.right() - 1, r.top() + 1}, HTTOPRIGHT}, {{r.left(), r.bottom() - 1}, HTBOTTOMLEFT},
        {{r.right(), r.bottom()}, HTBOTTOMRIGHT}, {{r.left() + 2, r.bottom() - 10}, HTBOTTOMLEFT},
        {{r.left() + 2, r.top() + 10}, HTTOPLEFT}, {{r.left() + 8, 250}, HTCLIENT},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f->HitCodeAt(c.p), c.code) << c.p.x() << "," << c.p.y();
    // With a dialog border the left edge answers HTBORDER instead of HTLEFT.
    f->SetBorderStyle(bsDialog);
    EXPECT_EQ(f->HitCodeAt(QPoint(f->frameGeometry().left(), 250)), HTBORDER);
    EXPECT_EQ(f->HitCodeAt(QPoint(300, 250)), HTCLIENT);

    // With the caption removed only the thin kept border is the top edge.
    auto *h = new TestForm({}, true);
    h->setGeometry(100, 100, 400, 300);
    h->show();
    h->SetAutoHideTitleBar(true);
    const QRect g = h->frameGeometry();
    // With the caption removed only the top two pixel rows answer HTTOP.
    EXPECT_EQ(h->HitCodeAt(QPoint(300, g.top() + 1)), HTTOP);
    EXPECT_EQ(h->HitCodeAt(QPoint(300, g.top() + 2)), HTCLIENT);
    EXPECT_EQ(h->HitCodeAt(QPoint(g.left(), 250)), HTLEFT);
}

TEST_F(FormTest, AllOptionsOffNeverChangesAnything)
{
    auto *f = new TestForm({}, true);
    f->setGeometry(100, 100, 400, 300);
    f->show();
    QWidget *menu = f->menuWidget();
    // Points inside, on the edges, on the menu and outside the window.
    const QPoint points[] = {{300, 250}, {100, 250}, {300, 100}, {499, 399}, {300, 105}, {50, 50}};
    // Three rounds, so any hover counting would have passed its fourth count.
    for (int round = 0; round < 3; ++round) {
        for (const QPoint &p : points) {
            const int code = f->HitCodeAt(p);
            EXPECT_EQ(f->NCHitTest(p), code);
        }
        // Every code from -1 to 20 comes back unchanged.
        for (int code = -1; code <= 20; ++code)
            EXPECT_EQ(f->WMNCHitTest(code), code);
    }
    // HideTitleBar changes nothing while auto-hide is off.
    f->HideTitleBar();
    EXPECT_FALSE(f->TitleHidden);
    EXPECT_EQ(f->HoverCount, 0);
    EXPECT_EQ(f->menuWidget(), menu);
    EXPECT_EQ(f->geometry(), QRect(100, 100, 400, 300));
    EXPECT_FALSE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(f->TitleBarWndProcInstalled());
}

} // namespace
