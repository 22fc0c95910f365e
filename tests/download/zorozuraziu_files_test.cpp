// The downloader's window with the files the user names: names the settings cannot
// hold, names under which no regular file lies and folders nobody may write to, on the
// firmware-loader simulator as port 9.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "comnumberu.h"
#include "fifowatch.h"
#include "filedialog.h"
#include "foldertools.h"
#include "fwloadersim.h"
#include "messages.h"
#include "zorozuraziu.h"

namespace {

class DownloadFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir, runtime;
    QString exedir;
    TFwLoaderSim sim;
    QStringList boxes, details;
    QStringList answers;   // file dialog answers, in order; none left = cancelled

    void SetUp() override
    {
        ASSERT_TRUE(sim.isOpen());
        exedir = dir.path() + "/";
        qputenv("JY_COM9", QFile::encodeName(sim.slavePath()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        jy::MessageBoxHook() = [this](const QString &t, const QString &, const QString &d, int) {
            boxes << t;
            details << d;
            return jy::IDOK;
        };
        TComNumberF::ShowHook() = [](TComNumberF &c) {
            c.ComboBox1->setEditText(QStringLiteral("COM9"));
            c.done(1);
        };
        jy::FileDialogHook() = [this](const jy::TFileDialogRequest &) -> std::optional<QString> {
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        };
    }
    void TearDown() override
    {
        w.reset();
        jy::MessageBoxHook() = nullptr;
        TComNumberF::ShowHook() = nullptr;
        jy::FileDialogHook() = nullptr;
        qunsetenv("JY_COM9");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    TDownloadState state{QString()};
    TComNumberF chooser;
    std::unique_ptr<TZoRozuraziF> w;
    void makeWindow()
    {
        state.settings = TDownloadSettings(exedir);
        state.settings.setComport(9);
        ASSERT_TRUE(state.settings.saveconfig(-1));
        w = std::make_unique<TZoRozuraziF>(state, chooser);
        w->transfer.stopTimer();   // the test ticks by itself
        ASSERT_TRUE(w->serial.IsOpen()) << w->serial.LastError().toStdString();
        w->product->setCurrentIndex(0);
    }
    // Ticks until the transfer is idle, each frame answered before the next tick.
    void runUntilIdle()
    {
        for (int n = 0; w->transfer.state != TPageTransfer::sIdle && n < 20000; ++n) {
            w->transfer.Timer1Timer();
            if (w->transfer.link.replywait == 20) {
                QTimer guard;
                guard.setSingleShot(true);
                guard.start(2000);
                while (w->transfer.link.replywait == 20 && guard.isActive())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
        }
    }
};

// Upload into a path longer than the settings hold: refused at the dialog, so no
// file anywhere is opened, written or replaced.
TEST_F(DownloadFilesTest, UploadIntoANameTooLongIsRefused)
{
    makeWindow();
    QTemporaryDir top;
    const QString folder = folderOfLength(top.path(), 297);
    const QString chosen = folder + "/up.bin";   // 304 characters
    ASSERT_EQ(chosen.size(), 304);
    // Where the name cut to 255 characters would land: a file of the user's.
    const QString cut = chosen.left(255);
    ASSERT_FALSE(cut.endsWith('/'));
    writeFile(cut, "user's file");
    const auto before = snapshot(top.path());

    answers << chosen;
    w->Upload1->trigger();
    runUntilIdle();
    EXPECT_EQ(boxes, QStringList{"File name too long"});
    EXPECT_NE(w->uMessage->text(), "File saved");
    EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
    EXPECT_EQ(snapshot(top.path()), before);
    EXPECT_EQ(sim.frames, 0);
    EXPECT_NE(state.firmwarefile, chosen);
    EXPECT_EQ(state.settings.curdir(), exedir);

    // ".bin" is added to a name without an extension: 252 + 4 does not fit either.
    const QString bare = folderOfLength(top.path() + "/b", 249) + "/up";
    ASSERT_EQ(bare.size(), 252);
    answers << bare;
    w->Upload1->trigger();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
    EXPECT_FALSE(QFile::exists(bare + ".bin"));
}

// Access denied is DOS error 5, wherever it happens.
TEST_F(DownloadFilesTest, UnwritableFolderIsAccessDenied)
{
    makeWindow();
    QTemporaryDir target;
    TUnwritableFolder locked(target.path());
    if (!locked.ok)
        GTEST_SKIP() << "no way to make a folder unwritable here";
    answers << target.filePath("up.bin");
    w->Upload1->trigger();
    EXPECT_EQ(boxes, QStringList{"I/O error 5"});
    EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
}

// Names under which no regular file lies, each in a folder of its own: a FIFO (fed
// after a while should anyone wait on it), a folder, a link to a device. The device is
// the test's own pty: a fault that wrote through the link must never reach a system device.
struct TNotRegular {
    const char *kind;
    QTemporaryDir folder;
    std::unique_ptr<TFifoWatch> fifo;
    TNotRegular(const char *kind, const QString &name, const QString &device, const QByteArray &feed = {})
        : kind(kind)
    {
        const QString path = folder.filePath(name);
        if (kind == std::string_view("fifo"))
            fifo = std::make_unique<TFifoWatch>(path, std::chrono::seconds(2), feed);
        else if (kind == std::string_view("folder"))
            EXPECT_TRUE(QDir().mkdir(path));
        else
            EXPECT_TRUE(QFile::link(device, path));
    }
    QStringList entries() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Nobody waited on the FIFO, and it keeps its name.
    void expectUntouched(const QStringList &before) const
    {
        EXPECT_EQ(entries(), before);
        if (fifo) {
            EXPECT_FALSE(fifo->released) << "the window waited on the FIFO";
            EXPECT_TRUE(fifo->stillfifo());
        }
    }
};

const char *const notRegularKinds[] = {"fifo", "folder", "device"};

// A HEX or image name under which no regular file lies is refused as it is chosen:
// nothing waits on it, nothing is converted, nothing moved, nothing left to send.
TEST_F(DownloadFilesTest, ChosenFirmwareThatIsNoRegularFileIsRefusedAtOnce)
{
    makeWindow();
    for (const char *name : {"fw.hex", "fw.bin"})
    for (const char *kind : notRegularKinds) {
        SCOPED_TRACE(std::string(name) + " " + kind);
        const TNotRegular file(kind, name, sim.slavePath(), ":0100000042BD\n:00000001FF\n");
        const QString chosen = file.folder.filePath(name);
        const QStringList before = file.entries();
        boxes.clear();
        answers << chosen;
        QTest::mousePress(w->SelProg, Qt::RightButton);
        EXPECT_EQ(boxes, QStringList{QDir::toNativeSeparators(chosen) + " is not a regular file"});
        file.expectUntouched(before);
        EXPECT_TRUE(state.firmwarefile.isEmpty());
        EXPECT_FALSE(w->downloadk->isEnabled());
        EXPECT_EQ(w->Label3->text(), "No Firmware file selected");
    }
}

// The settings file is read as the window is made: a name under which no regular file
// lies is reported at once, and the window opens without its port, as for a file that
// cannot be read.
TEST_F(DownloadFilesTest, SettingsFileThatIsNoRegularFileDoesNotHoldTheStart)
{
    for (const char *kind : notRegularKinds) {
        SCOPED_TRACE(kind);
        const TNotRegular file(kind, "download.ini", sim.slavePath());
        const QStringList before = file.entries();
        boxes.clear();
        state.settings = TDownloadSettings(file.folder.path());
        w = std::make_unique<TZoRozuraziF>(state, chooser);
        w->transfer.stopTimer();
        EXPECT_EQ(boxes,
                  QStringList{QDir::toNativeSeparators(file.folder.filePath("download.ini")) + " is not a regular file"});
        file.expectUntouched(before);
        EXPECT_FALSE(w->serial.IsOpen());
        EXPECT_EQ(w->Selcom->text(), "Com1");
        w.reset();
    }
}

// The refusal of a name too long says why in bytes, that nothing happened, and shows
// the whole name and folder: wrapped to the window's width, never elided.
TEST_F(DownloadFilesTest, LongNameBoxShowsTheLimitAndTheWholeFolder)
{
    makeWindow();
    QTemporaryDir top;
    const QString folder = folderOfLength(top.path(), 299) + "/";
    const QString chosen = folder + "fw.hex";   // 306 bytes
    writeFile(chosen, ":0100000042BD\n:00000001FF\n");
    answers << chosen;
    QTest::mousePress(w->SelProg, Qt::RightButton);
    ASSERT_EQ(boxes, QStringList{"File name too long"});
    QStringList lines = details[0].split('\n');
    EXPECT_EQ(lines.takeLast().toStdString(), "This name has 306 bytes; names of more than 255 bytes cannot be stored whole. "
                                "Nothing was written or moved. Choose a shorter folder or name.");
    EXPECT_EQ(lines.join(QString()).toStdString(), ("fw.hex" + QDir::toNativeSeparators(folder)).toStdString());
    const QFontMetrics fm(QApplication::font("QMessageBox"));
    for (const QString &l : lines)
        EXPECT_LE(fm.horizontalAdvance(l), w->width()) << l.toStdString();
    EXPECT_TRUE(QFile::exists(chosen));
}

QColor background(QWidget *w) { return w->palette().color(QPalette::Window); }

// A refused name ends the start in red with its reason, as the other failed starts
// do: the earlier upload's "File saved" does not come back, nor does its name go.
TEST_F(DownloadFilesTest, RefusedUploadNameShowsItsReasonInRed)
{
    makeWindow();
    answers << exedir + "first.bin";
    w->Upload1->trigger();
    runUntilIdle();
    ASSERT_EQ(w->uMessage->text(), "File saved");
    QTemporaryDir top;
    const struct {
        const char *what;
        QString name;
    } cases[] = {
        {"over 255 bytes", folderOfLength(top.path() + "/a", 297) + "/up.bin"},
        {"too long once .bin is added", folderOfLength(top.path() + "/b", 251) + "/up"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        answers << c.name;
        w->Upload1->trigger();
        EXPECT_EQ(boxes, QStringList{"File name too long"});
        EXPECT_EQ(w->uMessage->text(), boxes.value(0));
        EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
        EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
        EXPECT_EQ(w->Label3->text(), "first.bin");
        EXPECT_EQ(state.firmwarefile, exedir + "first.bin");
    }
}

// Upload onto a file nobody may write is access denied (5); a disk that fills up
// during the upload is a write failure (101). The status says so in red, and the
// files are as they were.
class UploadErrorTest : public DownloadFilesTest {
protected:
    QTemporaryDir target;
    QString file = target.filePath("up.bin");
    void expectRefused(const char *error)
    {
        makeWindow();
        const auto before = snapshot(target.path());
        answers << file;
        w->Upload1->trigger();
        runUntilIdle();
        EXPECT_EQ(boxes, QStringList{error});
        EXPECT_EQ(w->uMessage->text(), error);
        EXPECT_EQ(background(w->uMessage), QColor(0xFF, 0x00, 0x00));
        EXPECT_EQ(w->transfer.state, TPageTransfer::sIdle);
        EXPECT_EQ(snapshot(target.path()), before);
        EXPECT_EQ(w->Label3->text(), "No Firmware file selected");
    }
};

TEST_F(UploadErrorTest, OntoAnExistingFileThatCannotBeWritten)
{
    writeFile(file, "the user's own file");
    TUnwritable locked(file);
    if (!locked.ok)
        GTEST_SKIP() << "no way to make a file unwritable here";
    expectRefused("I/O error 5");
}

TEST_F(UploadErrorTest, OntoADiskThatFillsUp)
{
    TSmallDisk disk(target.path(), 8);   // room for half of the image
    if (!disk.ok)
        GTEST_SKIP() << "no small disk can be mounted here";
    expectRefused("I/O error 101");
}

} // namespace
