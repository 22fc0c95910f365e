// The main window's jog wheel over the keyboard simulator, and its menu commands: the
// picture of the window, mail, manuals, online support, About, port, editors, option.

#include "mainwindowfixture.h"

#include "JyAppU.h"
#include "SendMail.h"
#include "fakeprogram.h"
#include "gpou.h"
#include "kbdsim.h"
#include "portholder.h"
#include "mapi.h"
#include "selformatU.h"
#include "shellopen.h"
#include "supportcontacts.h"
#include "waitfor.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Builds a four-byte jog frame: 0x21, the kind, the value, and a checksum that is the byte sum of
// the first three truncated to a byte. For example, kind 0x11 with value 37 (0x25) sums to 0x21 +
// 0x11 + 0x25 = 0x57, which gives 21 11 25 57, the frame the "right 37" case expects.
QByteArray jogframe(std::uint8_t kind, std::uint8_t v)
{
    const char bytes[] = {char(0x21), char(kind), char(v), char(0x21 + kind + v)};
    return QByteArray(bytes, 4);
}
// The stop frame is the frame jogframe(0x21, 0) would build: 0x21 + 0x21 + 0 = 0x42.
const QByteArray stop = QByteArray::fromHex("21210042");

// The main window with the keyboard simulator as port 1. The jog timer is left running
// but slowed so far that only the test ticks it.
class JogTest : public MainWindowTest {
protected:
    TKbdSim sim;
    QPoint start;

    void SetUp() override
    {
        createOnKeyboard(sim);
        ASSERT_FALSE(HasFatalFailure());
        // Checks the window's own jog interval and that no drag is running before slowing the
        // timer. A day-long interval means the timer can be active without firing, so each tick
        // comes only from tickAt.
        ASSERT_EQ(w->Timer1->interval(), 100);
        ASSERT_FALSE(w->Timer1->isActive());
        w->Timer1->setInterval(24 * 3600 * 1000);
        // Every drag starts from the same global point inside the wheel. Displacements are
        // measured from it.
        start = w->Shape1->mapToGlobal(QPoint(100, 100));
    }
    void press(TShape *shape)
    {
        // The cursor is put on the press point first, so the drag's origin and the cursor agree
        // before any tick reads the pointer.
        QCursor::setPos(start);
        QTest::mousePress(shape, Qt::LeftButton, {}, shape->mapFromGlobal(start));
        // A press on the wheel or the knob must start the timer. The later checks rely on it being
        // inactive again after release.
        ASSERT_TRUE(w->Timer1->isActive());
    }
    void tickAt(int dx)
    {
        // The pointer also moves 3 pixels down, yet every expected frame carries only dx. The
        // vertical move shows that only the X displacement is sent.
        QCursor::setPos(start + QPoint(dx, 3));
        w->Timer1Timer();
    }
    void release(TShape *shape)
    {
        QTest::mouseRelease(shape, Qt::LeftButton, {}, shape->mapFromGlobal(QCursor::pos()));
    }
    // Every frame the keyboard received, once the last one expected is in.
    QList<QByteArray> received(qsizetype count)
    {
        // Frames reach the simulator asynchronously, so this waits until at least `count` have
        // arrived. It returns all of them, so any extra frame that has already arrived makes the
        // comparison fail.
        waitFor([&] { return sim.frames.size() >= count; });
        return sim.frames;
    }
};

TEST_F(JogTest, TicksSendTheDisplacementAndTheReleaseStops)
{
    struct Case {
        const char *name;
        bool onKnob;
        std::vector<int> offsets;   // pointer X from the press at each tick
        QList<QByteArray> frames;
        QString panel;
    };
    // The expected frames show that a value equal to the one sent last is not repeated, clamping
    // keeps values within ±100, and the release always sends a stop. For example, {10, 10, -5, 0,
    // 0, 7} sends right 10 once, left 5, a stop for 0 sent once, right 7, then the release stop.
    // Leftward displacements use kind 0x21 and rightward ones 0x11.
    const Case cases[] = {
        {"right 37", false, {37}, {QByteArray::fromHex("21112557"), stop}, "37"},
        {"a new drag sends its first tick like the last", false, {37}, {QByteArray::fromHex("21112557"), stop}, "37"},
        {"far left is clamped", false, {-250}, {QByteArray::fromHex("212164A6"), stop}, "-100"},
        {"held still", false, {0, 0, 0}, {stop, stop}, "0"},
        {"held far right sends once", false, {250, 300, 100}, {jogframe(0x11, 100), stop}, "100"},
        {"back and forth",
         false,
         {10, 10, -5, 0, 0, 7},
         {jogframe(0x11, 10), jogframe(0x21, 5), stop, jogframe(0x11, 7), stop},
         "7"},
        {"a click shorter than a tick", false, {}, {stop}, ""},
        {"pressed on the knob", true, {-1, -1}, {jogframe(0x21, 1), stop}, "-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.frames.clear();
        // The panel is cleared first. The "click shorter than a tick" case then shows that a
        // release alone leaves it empty, and panel 3 otherwise shows the last displacement sent.
        w->StatusBar1->panel(3)->clear();
        // Pressing the knob (Shape2) starts the same jog as pressing the wheel, as the "pressed on
        // the knob" case shows.
        TShape *shape = c.onKnob ? w->Shape2 : w->Shape1;
        press(shape);
        for (int dx : c.offsets)
            tickAt(dx);
        release(shape);
        EXPECT_FALSE(w->Timer1->isActive());
        EXPECT_EQ(received(c.frames.size()), c.frames);
        EXPECT_EQ(w->StatusBar1->panel(3)->text(), c.panel);
    }
}

// A release that never reaches the wheel still stops the keyboard.
TEST_F(JogTest, ALostReleaseStopsTheJog)
{
    struct Case {
        const char *name;
        std::function<void()> lose;
    };
    const Case cases[] = {
        {"released over a modal window that opened meanwhile",
         [this] {
             // The dialog is shown without taking focus and is given the release, so the wheel
             // never gets a mouse-up. It is destroyed when the lambda returns.
             QDialog other;
             other.setWindowModality(Qt::ApplicationModal);
             other.setAttribute(Qt::WA_ShowWithoutActivating);
             other.setGeometry(0, 0, 50, 50);
             other.show();
             QTest::mouseRelease(&other, Qt::LeftButton, {}, QPoint(5, 5));
             EXPECT_TRUE(w->Timer1->isActive());   // the wheel saw no release
             // This tick comes after the lost release. The expected list has no frame for 30, only
             // the stop, so the tick ends the drag instead of sending the new displacement.
             tickAt(30);
         }},
        {"window deactivated",
         [this] {
             // Sent directly, so the window gets the deactivation without a real focus change.
             QEvent e(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(w, &e);
         }},
        {"window hidden", [this] { w->hide(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.frames.clear();
        // The window is shown again each time because the "window hidden" case leaves it hidden.
        w->show();
        press(w->Shape1);
        tickAt(20);
        c.lose();
        EXPECT_FALSE(w->Timer1->isActive());
        EXPECT_EQ(received(2), (QList<QByteArray>{jogframe(0x11, 20), stop}));
        // A later tick finds the drag over and sends nothing (the next case would see it).
        w->Timer1Timer();
        EXPECT_FALSE(w->Timer1->isActive());
    }
}

TEST_F(JogTest, TheKnobRunsRoundTheWheelAndSnapsBack)
{
    struct Case {
        const char *name;
        bool monitor;
        long double angle;   // before the tick
        int d;
        long double after;
        QPoint knob;
    };
    // Each tick subtracts 0.015 per pixel of displacement from the angle: 0 − 100 × 0.015 = −1.5,
    // and 0 − (−30) × 0.015 = 0.45. 6.2 + 0.15 = 6.35 goes past a full turn (about 6.283) and
    // resets to 0, while −7 shows there is no lower limit. Angle 0 puts the knob at the top, at
    // (580, 90).
    const Case cases[] = {
        {"at rest on top", false, 0, 0, 0, {580, 90}},
        {"right turns clockwise", false, 0, 100, -1.5L, {645, 150}},
        {"left turns back", false, 0, -30, 0.45L, {552, 96}},
        {"no lower bound", false, -7, 0, -7, {623, 106}},
        {"past a full turn snaps to the top", false, 6.2L, -10, 0, {580, 90}},
        {"monitor look, hidden knob", true, 0, 10, -0.15L, {582, 140}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (c.monitor ? w->MonitorControl1 : w->mcnctrl)->trigger();
        press(w->Shape1);
        // The angle is set after the press, so the test picks the angle that the single tick
        // starts from.
        w->knobangle = c.angle;
        tickAt(c.d);
        release(w->Shape1);
        EXPECT_NEAR(double(w->knobangle), double(c.after), 1e-9);
        EXPECT_EQ(w->Shape2->pos(), c.knob);
        EXPECT_EQ(w->Shape2->isHidden(), c.monitor);
    }
    // The angle is kept from one drag to the next.
    w->mcnctrl->trigger();
    w->knobangle = 0;
    for (int drag = 0; drag < 2; ++drag) {
        press(w->Shape1);
        tickAt(100);
        release(w->Shape1);
    }
    // Two drags of 100 each: 0 − 1.5 − 1.5 = −3. This holds only if neither the press nor the
    // release resets the angle.
    EXPECT_NEAR(double(w->knobangle), -3.0, 1e-9);
}

// ---- picture ---------------------------------------------------------------------------------

struct TJpegHeader {
    // Set from the SOF0 (baseline) or SOF2 (progressive) frame header, whichever the walk meets.
    bool baseline = false, progressive = false;
    int width = 0, height = 0, components = 0;
    // Stays −1 when no DQT segment comes before the scan.
    int firstQuant = -1;   // first value of the first quantization table
};

TJpegHeader jpegheader(const QByteArray &b)
{
    TJpegHeader h;
    // Anything without the JPEG start-of-image marker yields the default header: not baseline,
    // sizes 0, firstQuant −1.
    if (!b.startsWith("\xFF\xD8"))
        return h;
    // Reads past the end give 0, so a truncated segment cannot read out of bounds.
    auto u8 = [&b](qsizetype i) { return i < b.size() ? int(quint8(b[i])) : 0; };
    // Walks the segments from after the SOI marker. Each begins with 0xFF, a marker byte and a
    // big-endian length that counts the length bytes but not the marker, hence the step of 2 +
    // len. The walk stops at a byte that is not 0xFF or at the start of scan (0xDA).
    for (qsizetype i = 2; i + 4 <= b.size();) {
        if (u8(i) != 0xFF)
            break;
        const int marker = u8(i + 1);
        const int len = u8(i + 2) << 8 | u8(i + 3);
        if (marker == 0xDB && h.firstQuant < 0)
            h.firstQuant = u8(i + 5);
        if (marker == 0xC0 || marker == 0xC2) {
            h.baseline = marker == 0xC0;
            h.progressive = marker == 0xC2;
            // The SOF layout is precision at i + 4, then height, then width, then the component
            // count.
            h.height = u8(i + 5) << 8 | u8(i + 6);
            h.width = u8(i + 7) << 8 | u8(i + 8);
            h.components = u8(i + 9);
        }
        if (marker == 0xDA)
            break;
        i += 2 + len;
    }
    return h;
}

TEST_F(MainWindowTest, ExportNamesThePictureAfterTheCurrentFile)
{
    create();
    struct Case {
        QString curfile, jpeg;
    };
    // Only the last suffix is replaced. A dot in a folder name, or a name starting with a dot, is
    // not treated as a suffix, and a name without a suffix gets ".JPEG" appended.
    const Case cases[] = {
        {"/keys/studio.bin", "/keys/studio.JPEG"},
        {"/keys/studio", "/keys/studio.JPEG"},
        {"/keys/a.b.bin", "/keys/a.b.JPEG"},
        {"/keys.old/studio", "/keys.old/studio.JPEG"},
        {"/keys/.studio", "/keys/.studio.JPEG"},
    };
    for (const Case &c : cases) {
        st.kbdsettings.setCurfile(c.curfile);
        EXPECT_EQ(w->jpegname(), c.jpeg);
    }
}

TEST_F(MainWindowTest, ExportWritesTheWindowAsABaselineColourJpeg)
{
    create();
    w->mcnctrl->trigger();
    const QString jpeg = folder.path("studio.JPEG");
    // A file already under the picture's name must be overwritten, as the header checks below read
    // the new bytes.
    ProgramFolder::write(jpeg, "old picture");
    st.kbdsettings.setCurfile(folder.path("studio.bin"));
    w->Export1->trigger();
    EXPECT_TRUE(folder.messages.isEmpty());
    const QByteArray bytes = ProgramFolder::read(jpeg);
    const TJpegHeader h = jpegheader(bytes);
    EXPECT_TRUE(h.baseline);
    EXPECT_FALSE(h.progressive);
    EXPECT_EQ(h.components, 3);
    // The picture covers the window frame, not only the client area.
    EXPECT_EQ(QSize(h.width, h.height), w->frameGeometry().size());
    EXPECT_EQ(h.firstQuant, 3);   // quality 90 scales the luminance table's 16 to 3
    if (QImageReader::supportedImageFormats().contains("jpeg")) {
        // The wheel is in the picture where it is on the window.
        const QImage picture = QImage::fromData(bytes, "JPEG");
        // The point is converted from client to frame coordinates because the picture includes the
        // frame. Its gray level must be dark, as the wheel is drawn there.
        const QPoint wheel = w->Shape1->mapTo(w, QPoint(100, 180)) + (w->geometry().topLeft() - w->frameGeometry().topLeft());
        EXPECT_LT(qGray(picture.pixel(wheel)), 40);
    }
}

TEST_F(MainWindowTest, ExportRefusesWithoutACurrentFileAndReportsAFailedWrite)
{
    create();
    st.kbdsettings.setCurfile({});
    // With no current file, the picture name would reduce to ".JPEG" in the working folder. The
    // test checks that no such file appears, comparing with whether one existed before.
    const QString hidden = QDir::current().filePath(".JPEG");
    const bool hiddenBefore = QFile::exists(hidden);
    w->Export1->trigger();
    ASSERT_EQ(folder.messages.size(), 1);
    EXPECT_EQ(folder.messages[0].text, "No key definition file to name the picture after: save the layout first");
    EXPECT_EQ(QFile::exists(hidden), hiddenBefore);

    folder.messages.clear();
    // The folder "gone" does not exist, so the write fails, and the message starts with the full
    // picture path.
    st.kbdsettings.setCurfile(folder.path("gone/studio.bin"));
    w->Export1->trigger();
    ASSERT_EQ(folder.messages.size(), 1);
    EXPECT_TRUE(folder.messages[0].text.startsWith("Cannot create file \"" + folder.path("gone/studio.JPEG") + "\". "))
        << folder.messages[0].text.toStdString();
}

// ---- mail ------------------------------------------------------------------------------------

TEST_F(MainWindowTest, MailHandsThePictureToTheMailClient)
{
    create();
    TFakePath fake;
    fake.recorder("xdg-email");
    const QStringList to = supportcontacts().mailrecipients;
    ASSERT_EQ(to.size(), 2);
    // These arguments are common to both triggers. The attachment is added only when there is a
    // current file to name the picture after.
    QStringList head{"--utf8", "--to", to[0], "--to", to[1], "--subject", "tessel", "--body", "Hi,\n\nbest regards "};

    st.kbdsettings.setCurfile(folder.path("studio.bin"));
    w->mail1->trigger();
    EXPECT_EQ(fake.arguments("xdg-email"), head + QStringList({"--attach", folder.path("studio.JPEG")}));
    // A mail program that takes the message: nothing to report.
    EXPECT_TRUE(folder.messages.isEmpty());

    // Without a current file there is no picture to name.
    st.kbdsettings.setCurfile({});
    w->mail1->trigger();
    EXPECT_EQ(fake.arguments("xdg-email"), head);
}

// A mail client that keeps its compose window open does not hold the window: the command
// is back long before the client ends, and nothing is reported.
TEST_F(MainWindowTest, MailIsBackWhileTheMailProgramStaysUp)
{
    create();
    st.kbdsettings.setCurfile(folder.path("studio.bin"));
    TFakePath fake;
    fake.sleeper("xdg-email");
    w->mail1->trigger();
    EXPECT_FALSE(fake.fiveseconds("xdg-email"));
    // The fake client must still be running after the command has returned, which shows the
    // command did not wait for it to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.stillrunning("xdg-email"); }, 2000));
    EXPECT_TRUE(folder.messages.isEmpty()) << folder.messages.value(0).text.toStdString();
    // Ends the sleeping fake so that no process outlives the test.
    fake.stop("xdg-email");
}

TEST_F(MainWindowTest, MailErrorsAreShownAndNothingHangsWithoutAMailClient)
{
    create();
    st.kbdsettings.setCurfile(folder.path("studio.bin"));
    {
        // A search path without xdg-email: the command reports the missing program instead of
        // waiting.
        TFakePath alone(true);
        w->mail1->trigger();
        EXPECT_EQ(folder.texts(),
                  QStringList{"The mail could not be handed to the mail program: xdg-email is not installed"});
    }
    // A mail program that ends with an error: what it says.
    {
        TFakePath fake;
        // The fake ends with exit code 2, and the message turns that code into "a file to attach
        // does not exist".
        fake.recorder("xdg-email", 2);
        folder.messages.clear();
        w->mail1->trigger();
        EXPECT_EQ(folder.texts(), QStringList{"The mail could not be handed to the mail program: xdg-email ended "
                                              "with exit code 2: a file to attach does not exist"});
    }
    folder.messages.clear();
    // A failed logon raises the mail sender's error, which must not leave the handler.
    DefaultProfileHook() = [] { return std::optional<QString>("Profile"); };
    jy::MapiHooks().logon = [](jy::ULONG_PTR, const char *, const char *, jy::FLAGS, jy::ULONG,
                               jy::LHANDLE *) -> jy::ULONG { return 3; };
    w->mail1->trigger();
    DefaultProfileHook() = nullptr;
    jy::MapiHooks() = {};
    ASSERT_EQ(folder.messages.size(), 1);
    EXPECT_TRUE(folder.messages[0].text.startsWith("MAPI Error 3: ")) << folder.messages[0].text.toStdString();
}

// ---- manuals and support ---------------------------------------------------------------------

TEST_F(MainWindowTest, ManualsOpenFromTheProgramFolder)
{
    create();
    TFakePath fake;
    fake.recorder("xdg-open");
    struct Case {
        QAction *item;
        QString file;
    };
    const Case cases[] = {
        {w->English1, "tessel.pdf"},
        {w->French1, "tessel_fr.pdf"},
        {w->English2, "monitor.pdf"},
        {w->French2, "monitor_fr.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        folder.messages.clear();
        // Removes the recorded arguments so the wait below sees only this trigger's call.
        QFile::remove(fake.argsfile("xdg-open"));
        c.item->trigger();
        ASSERT_EQ(folder.messages.size(), 1);
        // Two spaces separate the name and "Not Found". With the file present, the second trigger
        // adds no message.
        EXPECT_EQ(folder.messages[0].text, c.file + "  Not Found");

        ProgramFolder::write(folder.path(c.file), "%PDF");
        c.item->trigger();
        EXPECT_EQ(folder.messages.size(), 1);
        ASSERT_TRUE(waitFor([&] { return fake.arguments("xdg-open").size() == 1; }));
        EXPECT_EQ(fake.arguments("xdg-open"), QStringList{folder.path(c.file)});
    }
}

TEST_F(MainWindowTest, AllManualsLooksInTheProgramFolderForTheChosenName)
{
    create();
    QStringList opened;
    jy::OpenDocumentHook() = [&](const QString &path) {
        opened << path;
        return true;
    };
    QTemporaryDir elsewhere;
    ProgramFolder::write(folder.path("tessel.pdf"), "%PDF");
    // The dialog answers are queued in order: a tessel.pdf from another folder, a name missing
    // from the program folder, and a cancel (nullopt). Only the chosen file name is looked up in
    // the program folder, so the first opens the program folder's copy, the second reports Not
    // Found and the cancel does nothing.
    folder.files = {elsewhere.filePath("tessel.pdf"), elsewhere.filePath("other.pdf"), std::nullopt};
    w->All1->trigger();
    w->All1->trigger();
    w->All1->trigger();
    jy::OpenDocumentHook() = nullptr;

    ASSERT_EQ(folder.requests.size(), 3);
    const jy::TFileDialogRequest &rq = folder.requests[0];
    EXPECT_FALSE(rq.save);
    EXPECT_EQ(rq.defaultExt, ".pdf");
    EXPECT_EQ(rq.filter, "PDF Manuals (*.pdf)|*.pdf;*.PDF");
    EXPECT_EQ(rq.initialDir, folder.prog());
    EXPECT_EQ(rq.fileName, "ZeRuvadu.pdf");
    EXPECT_EQ(opened, QStringList{folder.path("tessel.pdf")});
    EXPECT_EQ(folder.texts(), QStringList{"other.pdf  Not Found"});
}

TEST_F(MainWindowTest, OnlineSupportAsksThenStartsTheSupportProgram)
{
    create();
    QStringList queries;
    // Answers for the three triggers. 2 cancels (no message, no start) and 1 confirms.
    std::deque<int> answers{2, 1, 1};
    JyDlgHooks().query = [&](const QString &text, const QString &caption) {
        queries << text << caption;
        const int a = answers.front();
        answers.pop_front();
        return a;
    };
    const QString program = folder.path("jyhelp2");

    w->OnlineSupport1->trigger();   // Cancel
    EXPECT_TRUE(folder.messages.isEmpty());
    ASSERT_EQ(queries.size(), 2);
    EXPECT_EQ(queries[0], "Online Support is only available by prior agreement\rTelephone "
                              + supportcontacts().supportphone);
    EXPECT_EQ(queries[1], "OnLine Support");

    w->OnlineSupport1->trigger();   // OK, no program
    EXPECT_EQ(folder.texts(), QStringList{program + "  Not Found"});

    // The program itself, started by its path in the program folder, no shell between.
    const QString ran = folder.path("ran");
    // The script records its working folder and its argument count. The expected "…\n0\n" shows it
    // runs in the program folder with no arguments.
    ProgramFolder::write(program, "#!/bin/sh\npwd > '" + ran.toLocal8Bit() + "'\necho \"$#\" >> '"
                                      + ran.toLocal8Bit() + "'\n");
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    w->OnlineSupport1->trigger();
    JyDlgHooks().query = nullptr;
    ASSERT_TRUE(waitFor([&] { return ProgramFolder::read(ran).count('\n') == 2; }));
    // Compared with the canonical path because the script's pwd writes the folder as the system
    // resolves it.
    EXPECT_EQ(ProgramFolder::read(ran), QDir(folder.prog()).canonicalPath().toLocal8Bit() + "\n0\n");
    // Still only the earlier Not Found message: a successful start reports nothing.
    EXPECT_EQ(folder.messages.size(), 1);
}

TEST_F(MainWindowTest, AboutShowsTheAboutWindow)
{
    create();
    QString shown;
    // Each modal dialog ends at once with done(1), so the trigger returns. The About window's
    // fields are read before that.
    folder.modal = [&](QDialog &d) {
        if (auto *about = dynamic_cast<TJyApp *>(&d)) {
            shown = about->AppName->text();
            EXPECT_FALSE(about->AutoContinue);
        }
        d.done(1);
    };
    w->About1->trigger();
    EXPECT_FALSE(shown.isEmpty());
}

// ---- port, editors, option -------------------------------------------------------------------

TEST_F(MainWindowTest, ComTakesThePortTheChooserShows)
{
    create();
    TComNumberF::ShowHook() = [](TComNumberF &c) {
        c.ComboBox1->setEditText(QStringLiteral("COM7"));
        c.done(1);
    };
    qputenv("JY_COM7", folder.path("no-such-device").toLocal8Bit());
    w->Com1->trigger();
    // The choice is kept, though the port did not open.
    EXPECT_EQ(w->Com1->text(), "Com?");
    EXPECT_EQ(st.kbdsettings.comnumber(), 7);
    TKbdSettings stored(folder.prog());
    ASSERT_TRUE(stored.readconfig());
    EXPECT_EQ(stored.comnumber(), 7);

    TKbdSim sim;
    qputenv("JY_COM7", sim.slavePath().toLocal8Bit());
    w->Com1->trigger();
    qunsetenv("JY_COM7");
    TComNumberF::ShowHook() = nullptr;
    EXPECT_TRUE(link->link.portready);
    EXPECT_EQ(w->Com1->text(), "COM7");
}

// The Connect menu names the port in use, and "Com?" when none is open: at the start, once
// the device is gone, and after a port is chosen in the device link window.
TEST_F(MainWindowTest, TheComMenuNamesThePortInUse)
{
    TKbdSim sim;
    createOnKeyboard(sim);
    // The start-up label uses the form "Com:1", while a port chosen later shows as "COM7" or
    // "COM2".
    EXPECT_EQ(w->Com1->text(), "Com:1");
    sim.unplug();
    // Unplugging closes the port asynchronously, so the test waits for it before checking the
    // label.
    ASSERT_TRUE(waitFor([&] { return !link->Serial->IsOpen(); }));
    EXPECT_EQ(w->Com1->text(), "Com?");

    // Connect > Port in the device link window, the device back as port 2.
    sim.replug();
    qputenv("JY_COM2", sim.slavePath().toLocal8Bit());
    TComNumberF::ShowHook() = [](TComNumberF &c) { c.ComboBox1->setEditText(QStringLiteral("COM2")); };
    link->Port1->trigger();
    EXPECT_TRUE(link->link.portready);
    EXPECT_EQ(w->Com1->text(), "COM2");
    // And a port that does not open.
    qputenv("JY_COM2", folder.path("no-such-device").toLocal8Bit());
    link->Port1->trigger();
    EXPECT_FALSE(link->link.portready);
    EXPECT_EQ(w->Com1->text(), "Com?");
    TComNumberF::ShowHook() = nullptr;
    end();

    // The stored port 2 does not open at the next start.
    create();
    // The variable is cleared only after create(), so the start tries port 2 while it still names
    // a missing device.
    qunsetenv("JY_COM2");
    EXPECT_EQ(st.kbdsettings.comnumber(), 2);
    EXPECT_FALSE(link->link.portready);
    EXPECT_EQ(w->Com1->text(), "Com?");
}

// A terminal program has held port 1 for a minute when tessel starts on it: the port is
// refused, named so, the menu says no port is open, and the program's lock is left as it
// is. Once that program has ended, the port is chosen again and opens.
TEST_F(MainWindowTest, APortHeldByATerminalProgramIsRefusedAtTheStart)
{
    TKbdSim sim;
    qputenv("JY_COM1", sim.slavePath().toLocal8Bit());
    // The lock file that port 1 would use. A holder process owns it for 60 seconds as a terminal
    // program would.
    const QString lock = TPortHolder::discoverLock(1);
    ASSERT_FALSE(lock.isEmpty());
    TPortHolder holder(lock, TPortHolder::Terminal, 60);
    ASSERT_TRUE(holder.made);
    create(false);
    w->show();
    ASSERT_EQ(folder.messages.size(), 1);
    EXPECT_EQ(folder.messages[0].text, "Com Port Invalid");
    const QString why = folder.messages[0].detail;
    EXPECT_TRUE(why.contains(sim.slavePath()) && why.contains("in use by another program") &&
                why.contains(QString::number(holder.pid)) && why.contains(lock))
        << why.toStdString();
    EXPECT_FALSE(link->link.portready);
    EXPECT_EQ(w->Com1->text(), "Com?");
    // Refusing the port must not remove or change the other program's lock.
    EXPECT_TRUE(holder.untouched());

    holder.die();
    TComNumberF::ShowHook() = [](TComNumberF &c) { c.ComboBox1->setEditText(QStringLiteral("COM1")); };
    w->Com1->trigger();
    TComNumberF::ShowHook() = nullptr;
    restoreport1();
    EXPECT_TRUE(link->link.portready) << link->Serial->LastError().toStdString();
    EXPECT_EQ(w->Com1->text(), "COM1");
    // Still only the refusal from the start: reopening the port adds no message.
    EXPECT_EQ(folder.messages.size(), 1);
}

TEST_F(MainWindowTest, SetMenuShowsTheTableEditorInItsMode)
{
    create();
    struct Case {
        QAction *item;
        int tag;
    };
    // All three items show the same table editor, each setting its Tag to its own mode (cues 2,
    // loops 3, GPO 1).
    for (const Case &c : {Case{w->Cues2, 2}, Case{w->Loops1, 3}, Case{w->GPO2, 1}}) {
        c.item->trigger();
        EXPECT_EQ(prog->GPOF->Tag, c.tag);
        EXPECT_TRUE(prog->GPOF->isVisible());
    }
    prog->GPOF->close();
}

TEST_F(MainWindowTest, EditMonitorFormatsShowsTheChooserWithItsEditButton)
{
    create();
    w->MonitorControl1->trigger();
    ASSERT_TRUE(w->EditFormats1->isVisible());
    // The button is hidden first, so the test shows that the command itself makes it visible
    // again.
    prog->SelFormatF->BitBtn2->hide();
    w->EditFormats1->trigger();
    EXPECT_TRUE(prog->SelFormatF->isVisible());
    EXPECT_FALSE(prog->SelFormatF->BitBtn2->isHidden());
    EXPECT_FALSE(prog->SelFormatF->isModal());
    prog->SelFormatF->hide();
}

TEST_F(MainWindowTest, DisplayClipNumberTogglesAndIsStoredEachTime)
{
    create();
    const bool before = st.kbdsettings.showclip();
    for (bool expected : {!before, before}) {
        w->Showclip1->trigger();
        EXPECT_EQ(w->Showclip1->isChecked(), expected);
        EXPECT_EQ(st.kbdsettings.showclip(), expected);
        // Byte 520 of the settings record holds the flag as 0 or 1. Two toggles bring it back to
        // its starting value.
        EXPECT_EQ(ProgramFolder::read(folder.path("za422rid.ini")).at(520), char(expected));
    }
    // Called on its own, as well as from the menu, it inverts.
    w->Showclip1Click();
    EXPECT_EQ(w->Showclip1->isChecked(), !before);
}

} // namespace
