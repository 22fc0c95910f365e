// The main window's file commands against names the program must not take: names the
// settings record cannot hold whole, names that are no regular file, and saves that the
// file-size limit cuts short.

#include "mainwindowfixture.h"

#include "fifowatch.h"
#include "filesizelimit.h"
#include "ordinaryuser.h"
#include "owndevice.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QDir>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class FileNamesTest : public MainWindowTest {
protected:
    // A folder whose full name is exactly `length` bytes, made of plain letters.
    QString folderOfLength(int length, char letter)
    {
        // Extends the test folder with letter-only parts. Parts are 200 letters while more than
        // 256 characters remain, and the last part fills the rest exactly. For example, from a
        // 40-character path with a target of 244, the remainder is 204, so '/' plus 203 letters
        // are added. Plain letters make the character count equal the byte count.
        QString path = folder.dir.path();
        while (path.size() < length) {
            const int remaining = length - int(path.size());
            path += QLatin1Char('/') + QString(remaining > 256 ? 200 : remaining - 1, QLatin1Char(letter));
        }
        EXPECT_EQ(path.size(), length);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    static QByteArray bytesOf(const QString &name) { return QFile::encodeName(name); }
    QByteArray record() const { return ProgramFolder::read(folder.path("za422rid.ini")); }
    QString storedCurfile() const
    {
        TKbdSettings ks(folder.prog());
        ks.readconfig();
        return ks.curfile();
    }
    // The window still takes commands: a change of keyboard type goes through.
    void expectAnswers()
    {
        QApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        w->MonitorControl1->trigger();
        EXPECT_TRUE(w->EditFormats1->isVisible());
        w->mcnctrl->trigger();
        EXPECT_FALSE(w->EditFormats1->isVisible());
    }
};

struct NameCase {
    const char *what;
    int folderLength;
    QString file;   // name inside the folder
    bool kept;
};

// For "300 bytes of UTF-8": 245 folder bytes + '/' + 25 × 2 + ".bin" (4) = 300.
QString e(int n) { return QString(n, QChar(0xE9)); }   // two bytes each

// 244 + '/' + "keys55.bin" (10 bytes) = 255, the largest name kept. One more letter makes 256. In
// the last case, the first 255 bytes are exactly dir/victim.bin.
const NameCase namecases[] = {
    {"255 bytes", 244, "keys55.bin", true},
    {"256 bytes", 244, "keys256.bin", false},
    {"300 bytes of UTF-8", 245, e(25) + ".bin", false},
    {"its first 255 bytes name another file", 244, "victim.bin" + QString(20, 'X') + ".bin", false},
};

TEST_F(FileNamesTest, SaveAsRefusesANameTheRecordCannotHoldBeforeWritingAnything)
{
    create();
    // A first save gives the window a current file, so the refused cases can check that it is left
    // unchanged.
    folder.files.push_back(folder.path("start.bin"));
    ASSERT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Saved);
    for (const NameCase &c : namecases) {
        const QString dir = folderOfLength(c.folderLength, c.kept ? 'k' : 'r');
        const QString name = dir + "/" + c.file;
        const QString victim = dir + "/victim.bin";
        // 484 bytes, the size of a saved keyboard file. Any write to the victim would show as a
        // change in these bytes.
        const QByteArray victimBytes(484, char(0x5A));
        ProgramFolder::write(victim, victimBytes);
        const QString before = st.kbdsettings.curfile();
        const QByteArray recordBefore = record();
        const QString captionBefore = w->windowTitle();
        folder.messages.clear();
        folder.requests.clear();
        st.kbdchanged = true;

        folder.files.push_back(name);
        const Tza422ridf::TSave result = w->SaveAs1Click();
        EXPECT_EQ(ProgramFolder::read(victim), victimBytes) << c.what;
        if (c.kept) {
            EXPECT_EQ(bytesOf(name).size(), 255) << c.what;
            EXPECT_EQ(result, Tza422ridf::TSave::Saved) << c.what;
            EXPECT_EQ(st.kbdsettings.curfile(), name) << c.what;
            EXPECT_EQ(storedCurfile(), name) << c.what;
            EXPECT_EQ(QFileInfo(name).size(), 484) << c.what;
            EXPECT_TRUE(folder.messages.isEmpty()) << c.what;
            continue;
        }
        EXPECT_GT(bytesOf(name).size(), 255) << c.what;
        // Said so, and the chooser comes back (cancelled here).
        EXPECT_EQ(result, Tza422ridf::TSave::Cancelled) << c.what;
        EXPECT_EQ(folder.texts(), QStringList{toolongerror(name)}) << c.what;
        // Two chooser requests: the one that returned the long name, and the one asked again after
        // the error, which gets no answer and so cancels.
        EXPECT_EQ(folder.requests.size(), 2) << c.what;
        EXPECT_FALSE(QFileInfo::exists(name)) << c.what;
        EXPECT_EQ(st.kbdsettings.curfile(), before) << c.what;
        EXPECT_EQ(record(), recordBefore) << c.what;
        EXPECT_EQ(w->windowTitle(), captionBefore) << c.what;
        EXPECT_TRUE(st.kbdchanged) << c.what;
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"victim.bin"}) << c.what;

        // The next Save writes the current file, not the one a cut name would give.
        EXPECT_EQ(w->Save1Click(), Tza422ridf::TSave::Saved) << c.what;
        EXPECT_EQ(ProgramFolder::read(victim), victimBytes) << c.what;
        EXPECT_EQ(QFileInfo(before).size(), 484) << c.what;
    }
    // And the next start reloads the last name that was kept whole.
    const QString last = st.kbdsettings.curfile();
    end();
    create();
    EXPECT_EQ(st.kbdsettings.curfile(), last);
    EXPECT_EQ(w->windowTitle(), QFileInfo(last).fileName());
}

TEST_F(FileNamesTest, OpenRefusesANameTheRecordCannotHoldBeforeLoadingAnything)
{
    create();
    for (const NameCase &c : namecases) {
        const QString dir = folderOfLength(c.folderLength, c.kept ? 'k' : 'r');
        const QString name = dir + "/" + c.file;
        // A monitor keyboard file: byte 0 set to 1 makes the loaded type 1, and byte 10 is later
        // checked as 0x33. mcnctrl resets the type to 0 before each case, so a refused open leaves
        // it at 0.
        QByteArray monitor(364, char(0x33));
        monitor[0] = 1;
        ProgramFolder::write(name, monitor);
        ProgramFolder::write(dir + "/victim.bin", QByteArray(484, 0));
        w->mcnctrl->trigger();
        const QString before = st.kbdsettings.curfile();
        const QString lastdirBefore = st.kbdsettings.lastdir();
        const QByteArray recordBefore = record();
        const QByteArray imageBefore = image(1);
        folder.messages.clear();

        folder.files.push_back(name);
        w->Open1Click();
        if (c.kept) {
            EXPECT_EQ(st.kbdsettings.curfile(), name) << c.what;
            EXPECT_EQ(storedCurfile(), name) << c.what;
            EXPECT_EQ(st.kbdsettings.kbdtype(), 1) << c.what;
            EXPECT_EQ(std::uint8_t(st.monitorkbd.bytes[10]), 0x33) << c.what;
            EXPECT_TRUE(folder.messages.isEmpty()) << c.what;
            continue;
        }
        EXPECT_EQ(folder.texts(), QStringList{toolongerror(name)}) << c.what;
        EXPECT_EQ(st.kbdsettings.curfile(), before) << c.what;
        EXPECT_EQ(st.kbdsettings.lastdir(), lastdirBefore) << c.what;
        EXPECT_EQ(record(), recordBefore) << c.what;
        EXPECT_EQ(st.kbdsettings.kbdtype(), 0) << c.what;
        EXPECT_EQ(image(1), imageBefore) << c.what;
    }
}

// A socket file under a name, bound while the object lives.
struct SocketFile {
    int fd = -1;
    explicit SocketFile(const QString &path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // sun_path must also hold the terminating zero, so names that fill it are not bound.
        if (fd < 0 || std::size_t(name.size()) >= sizeof addr.sun_path)
            return;
        std::memcpy(addr.sun_path, name.constData(), std::size_t(name.size()));
        // On a failed bind the descriptor is closed and fd is −1, which the test checks.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SocketFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The last file named by the record is no regular file: the start is not held, nothing of
// it is loaded, and it stops being the current file: the caption names none, Save asks for
// a name, and the next start finds no name.
TEST_F(FileNamesTest, AStartUpFileThatIsNoRegularFileIsNotTheFileInUse)
{
    const QString fifo = folder.path("real.fifo");
    struct Case {
        const char *name;
        QString file;
    };
    // The test's own device: should anything be saved under its name, no system device is lost.
    const TOwnDevice device;
    ASSERT_FALSE(device.path.isEmpty());
    const Case cases[] = {{"FIFO", fifo}, {"device", device.path}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fifo);
        std::unique_ptr<TFifoWatch> watch;
        if (c.file == fifo) {
            watch = std::make_unique<TFifoWatch>(fifo);
            ASSERT_TRUE(watch->made);
        }
        // Writes a settings record whose current file is `c.file`, before the window starts.
        settingsWithFile(c.file);
        folder.messages.clear();
        folder.requests.clear();
        create();
        EXPECT_EQ(folder.texts(), QStringList{c.file + " is not a regular file"});
        EXPECT_EQ(w->windowTitle(), "");
        EXPECT_EQ(st.kbdsettings.curfile(), "");
        expectAnswers();
        EXPECT_EQ(w->windowTitle(), "");
        // Save asks for a name (cancelled here) rather than trying the name again.
        folder.messages.clear();
        EXPECT_EQ(w->Save1Click(), Tza422ridf::TSave::Cancelled);
        EXPECT_TRUE(folder.messages.isEmpty());
        EXPECT_EQ(folder.requests.size(), 1);
        w->Close1Click();
        end();
        // The name was dropped in memory, and it is also gone from the record after the close.
        EXPECT_EQ(storedCurfile(), "");
        if (watch) {
            // The start must not open the FIFO for reading or writing, which would unblock the
            // watcher.
            EXPECT_FALSE(watch->released);
            EXPECT_TRUE(watch->stillfifo());
        }
    }
    EXPECT_TRUE(QFileInfo(device.path).exists());
    EXPECT_FALSE(QFileInfo(device.path).isFile());
}

TEST_F(FileNamesTest, OpenOrSaveAsOfAFifoASocketOrAFolderSaysSoAndGoesOn)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path("fifo.bin")).constData(), 0600), 0);
    SocketFile sock(folder.path("sock.bin"));
    ASSERT_GE(sock.fd, 0);
    ASSERT_TRUE(QDir(folder.dir.path()).mkdir("folder.bin"));
    QByteArray keys(484, 0);
    keys[4] = char(0x15);
    ProgramFolder::write(folder.path("keys.bin"), keys);
    // A relative symbolic link to keys.bin, used at the end to show that links to regular files
    // are accepted.
    ASSERT_EQ(::symlink("keys.bin", QFile::encodeName(folder.path("link.bin")).constData()), 0);
    create();
    folder.files.push_back(folder.path("keys.bin"));
    w->Open1Click();
    ASSERT_EQ(st.kbdsettings.curfile(), folder.path("keys.bin"));

    for (const char *name : {"fifo.bin", "sock.bin", "folder.bin"}) {
        const QString path = folder.path(name);
        const QByteArray recordBefore = record();
        folder.messages.clear();
        folder.files.push_back(path);
        w->Open1Click();
        EXPECT_EQ(folder.texts(), QStringList{path + " is not a regular file"}) << name;
        EXPECT_EQ(st.kbdsettings.curfile(), folder.path("keys.bin")) << name;
        EXPECT_EQ(record(), recordBefore) << name;

        folder.messages.clear();
        folder.files.push_back(path);
        EXPECT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Cancelled) << name;
        EXPECT_EQ(folder.texts(), QStringList{path + " is not a regular file"}) << name;
        EXPECT_EQ(st.kbdsettings.curfile(), folder.path("keys.bin")) << name;
        EXPECT_EQ(record(), recordBefore) << name;
        expectAnswers();
    }
    EXPECT_TRUE(QFileInfo(folder.path("folder.bin")).isDir());
    // The refused names must still be the FIFO, socket and folder they were. A failed open or save
    // must not have replaced them with files.
    struct stat sb {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path("fifo.bin")).constData(), &sb), 0);
    EXPECT_TRUE(S_ISFIFO(sb.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(folder.path("sock.bin")).constData(), &sb), 0);
    EXPECT_TRUE(S_ISSOCK(sb.st_mode));

    // A link to a regular file is a regular file.
    folder.messages.clear();
    folder.files.push_back(folder.path("link.bin"));
    w->Open1Click();
    EXPECT_TRUE(folder.messages.isEmpty());
    EXPECT_EQ(st.kbdsettings.curfile(), folder.path("link.bin"));
    // Key 0 takes its value from byte 4 of the file, so key n sits at byte 4 + n. The size-limit
    // test relies on this when it reads key 4 at byte 8.
    EXPECT_EQ(w->keys[0]->Tag, 0x15);
}

TEST_F(FileNamesTest, SaveBeyondTheFileSizeLimitKeepsTheOldFileTheChangesAndTheProgram)
{
    const QByteArray old(484, char(0x11));
    ProgramFolder::write(folder.path("a.bin"), old);
    settingsWithFile(folder.path("a.bin"));
    create();
    w->keys[4]->Tag = 0x77;
    st.kbdchanged = true;
    folder.messages.clear();
    Tza422ridf::TSave saved = Tza422ridf::TSave::Saved;
    {
        // The signal of an oversized write is left as the program has it.
        TFileSizeLimit limit(100, false);
        ASSERT_TRUE(limit.ok);
        saved = w->Save1Click();
    }
    EXPECT_EQ(saved, Tza422ridf::TSave::Failed);
    EXPECT_EQ(folder.texts(), QStringList{"Disk full"});
    EXPECT_EQ(ProgramFolder::read(folder.path("a.bin")), old);
    // Only a.bin remains, so no partial or temporary file is left next to it.
    EXPECT_EQ(QDir(folder.dir.path()).entryList({"a.bin*"}, QDir::Files), QStringList{"a.bin"});
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_EQ(w->keys[4]->Tag, 0x77);
    expectAnswers();

    w->keys[4]->Tag = 0x77;
    EXPECT_EQ(w->Save1Click(), Tza422ridf::TSave::Saved);
    // Once the limit is lifted, key 4's value 0x77 lands at byte 4 + 4 = 8.
    EXPECT_EQ(std::uint8_t(ProgramFolder::read(folder.path("a.bin"))[8]), 0x77);
}

TEST_F(FileNamesTest, ASettingsFileThatCannotBeReadKeepsEveryByteThroughAStartAndAClose)
{
    const QByteArray old = "[App]\r\nExe=tessel\r\nMultiDisplay=0\r\n[APP]\r\nHelp=manual\r\n"
                           "[USER\\<FACTORY DEFAULT>]\r\nPass=\r\n[USER\\Alice]\r\nPass=x\r\n"
                           "[Current]\r\n<FORM>za422ridf_FLeft=10\r\n<FORM>za422ridf_FTop=20\r\n";
    const QString ini = folder.path("tessel.ini");
    ProgramFolder::write(ini, old);
    // Write but no read right, as the user the program runs as.
    for (const QString &p : {folder.dir.path(), ini, folder.path("tessel.def")})
        ASSERT_TRUE(ordinaryuser::give(p));
    ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::WriteOwner));
    const std::optional<QByteArray> seen = ordinaryuser::run(folder.dir.path(), [this]() -> QByteArray {
        create();
        if (!w)
            return "not started: " + folder.texts().join('|').toUtf8();
        // The system's close message: the window states and [App] Exe would be written.
        w->winId();
        QCloseEvent close;
        QCoreApplication::sendEvent(w->windowHandle(), &close);
        QByteArray out = folder.texts().join('|').toUtf8();
        out += w->isVisible() ? " open" : " closed";
        w->Close1Click();   // File > Close still ends it
        out += w->isVisible() ? " open" : " closed";
        return out;
    });
    // Restores read permission before any check or skip, so the file can still be read and removed
    // afterwards.
    QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!seen)
        GTEST_SKIP() << "no ordinary user who can reach the test folder";
    // The unreadable settings file is reported. The system close leaves the window open, File >
    // Close still closes it, and no byte of the file changes.
    EXPECT_EQ(*seen, "Settings file cannot be read:\r" + ini.toUtf8() + ": Permission denied|Unable to write to "
                         + ini.toUtf8() + " open closed");
    EXPECT_EQ(ProgramFolder::read(ini), old);
}

} // namespace
