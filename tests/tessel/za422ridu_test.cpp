// The main window over a real program folder: look of the keyboard types, keys from the
// image, key-definition files, the picker on a right click, closing.

#include "mainwindowfixture.h"

#include "filesizelimit.h"
#include "kbdsim.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>

namespace {

// Starting with no key file leaves the title empty and shows all 22 keys captioned "1", even
// though their tags differ, for example 152, 151 and 19. The settings record of 524 bytes is
// already written by the time the window exists, and nothing is marked as changed.
TEST_F(MainWindowTest, FreshStartShowsTheDesignKeysInTheMachineLook)
{
    create();
    EXPECT_EQ(w->windowTitle(), "");
    EXPECT_EQ(captions(), QStringList(22, "1"));
    EXPECT_EQ(w->keys[0]->Tag, 152);
    EXPECT_EQ(w->keys[1]->Tag, 151);
    EXPECT_EQ(w->keys[21]->Tag, 19);
    EXPECT_EQ(w->keys[1]->geometry(), QRect(0, 0, 65, 65));
    EXPECT_EQ(w->keys[21]->geometry(), QRect(406, 197, 75, 75));
    EXPECT_TRUE(w->mcnctrl->isChecked());
    EXPECT_FALSE(w->Shape2->isHidden());
    EXPECT_FALSE(w->EditFormats1->isVisible());
    EXPECT_EQ(w->Com1->text(), "Com:1");
    EXPECT_TRUE(w->Save1->isEnabled());
    EXPECT_EQ(QFileInfo(folder.path("za422rid.ini")).size(), 524);
    EXPECT_EQ(jy::ApplicationTitle(), "Splash1k");
    EXPECT_FALSE(st.kbdchanged);
}

// kbdchanged is set before the switch to show that changing the type keeps a pending change
// instead of clearing it.
TEST_F(MainWindowTest, FunctionMenuChangesTheLookAndTheDefaultKeys)
{
    create();
    st.kbdchanged = true;
    // Switching to type 1 hides Shape2, shrinks Shape1 to 100x100, shows the format editor and
    // disables Save.
    w->MonitorControl1->trigger();
    EXPECT_TRUE(w->Shape2->isHidden());
    EXPECT_EQ(w->Shape1->geometry(), QRect(560, 135, 100, 100));
    EXPECT_TRUE(w->EditFormats1->isVisible());
    EXPECT_FALSE(w->Save1->isEnabled());
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_EQ(st.kbdsettings.kbdtype(), 1);
    EXPECT_EQ(w->keys[0]->Caption(), "Cal-B");
    EXPECT_EQ(w->keys[1]->Caption(), "Left");
    EXPECT_EQ(w->keys[21]->Caption(), "Dim");
    // Every one of the 22 tags must equal monitordefaults at the same index, so the switch loads
    // that type's defaults rather than keeping the previous tags.
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(w->keys[std::size_t(k)]->Tag, monitordefaults[std::size_t(k)]);

    // NewApplication1 does not stay checked. It moves the check to mcnctrl, sets type 0, restores
    // the larger Shape1 and reloads machinedefaults into all keys.
    w->NewApplication1->trigger();
    EXPECT_TRUE(w->mcnctrl->isChecked());
    EXPECT_FALSE(w->NewApplication1->isChecked());
    EXPECT_EQ(st.kbdsettings.kbdtype(), 0);
    EXPECT_FALSE(w->Shape2->isHidden());
    EXPECT_EQ(w->Shape1->geometry(), QRect(510, 85, 200, 200));
    EXPECT_FALSE(w->EditFormats1->isVisible());
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(w->keys[std::size_t(k)]->Tag, machinedefaults[std::size_t(k)]);
}

TEST_F(MainWindowTest, SaveAsWritesTheImageAndReopenDressesTheKeys)
{
    create();
    w->MonitorControl1->trigger();
    // folder.files queues the chooser's answers. The name "x" has no extension, and Save As stores
    // it as x.bin.
    folder.files.push_back(folder.path("x"));
    EXPECT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Saved);
    const QByteArray saved = ProgramFolder::read(folder.path("x.bin"));
    // A type 1 image is 364 bytes. It starts with the 4-byte value 1, then holds the 22 key codes
    // at offsets 4 to 25, so key k lands at byte 4 + k.
    ASSERT_EQ(saved.size(), 364);
    EXPECT_EQ(saved.left(4), QByteArray("\x01\x00\x00\x00", 4));
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(std::uint8_t(saved[4 + k]), monitordefaults[std::size_t(k)]);
    EXPECT_EQ(st.kbdsettings.curfile(), folder.path("x.bin"));
    EXPECT_EQ(w->windowTitle(), "x.bin");
    // A save request carries an empty title and uses the .bin filter. Open requests carry a title,
    // as the loading test checks.
    EXPECT_FALSE(folder.requests.last().title.size());
    EXPECT_EQ(folder.requests.last().filter, "Binary Image File (*.bin)|*.BIN");

    // A fresh program start reloads it.
    end();
    // State is reset before the second create(), so the type, captions and title can only come
    // back from the settings record that points at x.bin.
    st = TesselState();
    create();
    EXPECT_EQ(st.kbdsettings.kbdtype(), 1);
    EXPECT_EQ(w->keys[16]->Caption(), "StereoA4");
    EXPECT_TRUE(w->MonitorControl1->isChecked());
    EXPECT_TRUE(w->Save1->isEnabled());
    EXPECT_EQ(w->windowTitle(), "x.bin");
}

// Three files cover the load cases: a full-length file whose byte 0 is 7, a type 1 file of only
// 100 bytes, and an empty file.
TEST_F(MainWindowTest, LoadingTakesTheTypeFromByteZero)
{
    QByteArray seven(484, char(0x21));
    seven[0] = 7;
    seven[1] = 9;
    ProgramFolder::write(folder.path("seven.bin"), seven);
    QByteArray shortmon(100, char(0x31));
    shortmon[0] = 1;
    ProgramFolder::write(folder.path("short.bin"), shortmon);
    ProgramFolder::write(folder.path("empty.bin"), {});

    settingsWithFile(folder.path("seven.bin"), 1);
    create();
    // Byte 0 of the file is 7, and the load ends as type 0 with the 4-byte header of image 0
    // zeroed. The key codes, 0x21, still come from the file.
    EXPECT_EQ(st.kbdsettings.kbdtype(), 0);
    EXPECT_EQ(image(0).left(4), QByteArray(4, 0));
    EXPECT_EQ(w->keys[0]->Tag, 0x21);

    const QByteArray monitorBefore = image(1);
    folder.files.push_back(folder.path("short.bin"));
    w->Open1Click();
    EXPECT_EQ(st.kbdsettings.kbdtype(), 1);
    // Only the 96 bytes after the header are copied from the short file. Bytes 100 onward keep
    // what the type 1 image held before the load.
    EXPECT_EQ(image(1).mid(4, 96), shortmon.mid(4));
    EXPECT_EQ(image(1).mid(100), monitorBefore.mid(100));
    EXPECT_TRUE(w->MonitorControl1->isChecked());

    const QByteArray machineBefore = image(0);
    folder.files.push_back(folder.path("empty.bin"));
    w->Open1Click();
    // The empty file fails with "Read beyond end of file". Image 0 and the current type are left
    // exactly as they were.
    EXPECT_EQ(folder.texts().last(), "Read beyond end of file");
    EXPECT_EQ(image(0), machineBefore);
    EXPECT_EQ(st.kbdsettings.kbdtype(), 1);
    EXPECT_EQ(folder.requests.last().title, "Open key definition file");
}

TEST_F(MainWindowTest, SaveAsOverAnExistingNameAsksAndKeepsTheOldFileOnAShortWrite)
{
    create();
    const QByteArray old(484, char(0x5A));
    ProgramFolder::write(folder.path("keys.bin"), old);
    // No goes back to the chooser, which is then cancelled.
    folder.files.push_back(folder.path("keys"));
    // "keys" becomes keys.bin, which exists, so the replace question appears. With no answer
    // queued it is treated as No, which reopens the chooser. With no file left, the chooser
    // cancels, which gives 2 requests and leaves the old file byte for byte.
    EXPECT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Cancelled);
    ASSERT_EQ(folder.messages.size(), 1);
    EXPECT_EQ(folder.messages[0].text, "keys.bin exists replace?");
    EXPECT_EQ(folder.messages[0].caption, "Retry");
    EXPECT_EQ(folder.requests.size(), 2);
    EXPECT_EQ(ProgramFolder::read(folder.path("keys.bin")), old);

    st.kbdchanged = true;
    folder.files.push_back(folder.path("keys.bin"));
    folder.answers.push_back(jy::IDYES);
    {
        // The limit caps file size only inside this block. The 484-byte write stops early, so the
        // save reports Failed and "Disk full", keeps kbdchanged set and still leaves the old
        // contents of keys.bin.
        TFileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok);
        EXPECT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Failed);
    }
    EXPECT_EQ(folder.texts().last(), "Disk full");
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_EQ(ProgramFolder::read(folder.path("keys.bin")), old);

    folder.files.push_back(folder.path("keys.bin"));
    folder.answers.push_back(jy::IDYES);
    // Without the limit, the same answers replace the file with image 0 in full and clear
    // kbdchanged.
    EXPECT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Saved);
    EXPECT_FALSE(st.kbdchanged);
    EXPECT_EQ(ProgramFolder::read(folder.path("keys.bin")), image(0));
}

TEST_F(MainWindowTest, SaveWritesTheKeysAndFallsBackToSaveAs)
{
    ProgramFolder::write(folder.path("a.bin"), QByteArray(484, 0));
    settingsWithFile(folder.path("a.bin"));
    create();
    w->keys[4]->Tag = 0x77;
    st.kbdchanged = true;
    // With a current file that still exists, Save writes straight to it and never opens the
    // chooser. Key 4 lands at byte 4 + 4 = 8.
    EXPECT_EQ(w->Save1Click(), Tza422ridf::TSave::Saved);
    EXPECT_EQ(std::uint8_t(ProgramFolder::read(folder.path("a.bin"))[8]), 0x77);
    EXPECT_FALSE(st.kbdchanged);
    EXPECT_TRUE(folder.requests.isEmpty());

    QFile::remove(folder.path("a.bin"));
    folder.files.push_back(folder.path("b.bin"));
    // Once the current file is gone, Save asks for a name the way Save As does. That gives one
    // request and a full 484-byte file.
    EXPECT_EQ(w->Save1Click(), Tza422ridf::TSave::Saved);
    EXPECT_EQ(folder.requests.size(), 1);
    EXPECT_EQ(ProgramFolder::read(folder.path("b.bin")).size(), 484);
}

TEST_F(MainWindowTest, OpenAsksBeforeDroppingChanges)
{
    create();
    // No drops the changes; a cancelled chooser then loads nothing.
    st.kbdchanged = true;
    // No answer is queued, so the prompt counts as No. The changes are dropped, and the Open
    // chooser, with no file queued, cancels without loading, so the captions stay "1".
    w->Open1Click();
    EXPECT_EQ(folder.texts(), QStringList{"Layout/Data has changed, Save Changes?"});
    EXPECT_EQ(folder.messages[0].caption, "Save Changes?");
    EXPECT_FALSE(st.kbdchanged);
    EXPECT_EQ(captions(), QStringList(22, "1"));

    // Yes with a Save As that is cancelled keeps the changes and stops the Open.
    st.kbdchanged = true;
    folder.answers.push_back(jy::IDYES);
    folder.requests.clear();
    // Answering Yes runs Save As first. Its chooser is cancelled, which stops the Open, so the
    // only request is the save one and the changes stay marked.
    w->Open1Click();
    EXPECT_TRUE(st.kbdchanged);
    ASSERT_EQ(folder.requests.size(), 1);
    EXPECT_TRUE(folder.requests[0].save);
}

TEST_F(MainWindowTest, RightClickOpensThePickerAndDressesTheKey)
{
    create();
    w->mcnctrl->trigger();
    TJyeButton *key = w->keys[10];
    // folder.modal runs in place of the dialog's own loop, so the picker can be driven while it is
    // open.
    folder.modal = [&](QDialog &d) {
        ASSERT_EQ(&d, picker);
        // The picker lists 161 entries for key 10. Row 45 gives code 61, named "Chase Bi", drawn
        // with a blue fill and white text when lit.
        EXPECT_EQ(picker->DescriptionList->count(), 161);
        picker->DescriptionList->setCurrentRow(45);
        QTest::mouseClick(picker->BitBtn3, Qt::LeftButton);
    };
    QTest::mouseClick(key, Qt::RightButton);
    EXPECT_EQ(key->Tag, 61);
    EXPECT_EQ(key->Caption(), "Chase Bi");
    EXPECT_EQ(key->Colors().Fill_Lit(), QColor(0, 0, 255));
    EXPECT_EQ(key->Colors().Text_Lit(), QColor(255, 255, 255));
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_FALSE(st.toprow);

    // Cancel keeps the code, but the definition counts as changed.
    st.kbdchanged = false;
    folder.modal = [&](QDialog &) {
        // For keys[3] the picker lists 159 entries, and opening it sets toprow, whereas key 10
        // left it false.
        EXPECT_EQ(picker->DescriptionList->count(), 159);
        QTest::keyClick(picker->DescriptionList, Qt::Key_Escape);
    };
    const int before = w->keys[3]->Tag;
    QTest::mouseClick(w->keys[3], Qt::RightButton);
    // Escape cancels the picker, so the tag stays as it was. kbdchanged is still set, because
    // opening the picker alone counts as a change.
    EXPECT_EQ(w->keys[3]->Tag, before);
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_TRUE(st.toprow);

    // The key's hint goes to the status bar.
    QStatusTipEvent tip(key->statusTip());
    QApplication::sendEvent(w, &tip);
    // Panel 2 shows the key's hint. It starts with the code in hex, and 61 is $3D.
    EXPECT_TRUE(w->StatusBar1->panel(2)->text().startsWith("$3D:- "));
}

TEST_F(MainWindowTest, MacroCaptionsOnTheMenuAndTheKeys)
{
    create();
    w->mcnctrl->trigger();
    // Macro slots A to C get the values 66, 0 and 5. Tags 248 to 250 put keys 2 to 4 on those
    // slots, and setkeyfunction recaptions each key.
    st.machinekbd.setMacro(0, 66);
    st.machinekbd.setMacro(1, 0);
    st.machinekbd.setMacro(2, 5);
    w->keys[2]->Tag = 248;
    w->keys[3]->Tag = 249;
    w->keys[4]->Tag = 250;
    for (int k : {2, 3, 4})
        picker->setkeyfunction(w->keys[std::size_t(k)]);
    EXPECT_EQ(w->Macro[0]->text(), "MA:ZKLoop");
    EXPECT_EQ(w->Macro[1]->text(), "MB:0");
    EXPECT_EQ(w->Macro[2]->text(), "MC:5");
    EXPECT_EQ(w->keys[2]->Caption(), "MA:ZKLoop");
    // Slot B holds 0, so the menu shows "MB:0" but the key falls back to "Macro B". The other two
    // keys copy their menu text.
    EXPECT_EQ(w->keys[3]->Caption(), "Macro B");
    EXPECT_EQ(w->keys[4]->Caption(), "MC:5");
}

TEST_F(MainWindowTest, UserKeysShowTheirFormats)
{
    // A type 1 image is built in memory. Key 16 gets code 48, and format slots 0 and 8 get formats
    // 2 and 5, so key 16 should follow whichever slot is active.
    TMonitorKbd mon;
    mon.setdefaults();
    mon.setKbdtype(1);
    for (int k = 0; k < 22; ++k)
        mon.setKeycode(k, monitordefaults[std::size_t(k)]);
    mon.setKeycode(16, 48);
    mon.setFormatassign(0, 2);
    mon.setFormatassign(8, 5);
    ProgramFolder::write(folder.path("m.bin"), QByteArray(reinterpret_cast<const char *>(mon.bytes.data()), 364));
    settingsWithFile(folder.path("m.bin"));
    create();
    EXPECT_EQ(w->keys[16]->Caption(), mon.formatname(2));
    w->shiftf->show();
    // With shiftf shown, setkbdval recaptions the keys from the shifted slot. Key 16 moves from
    // format 2 to format 5.
    w->setkbdval();
    EXPECT_EQ(w->keys[16]->Caption(), mon.formatname(5));
}

TEST_F(MainWindowTest, AFailedSettingsRewriteStillCompletesTheLoad)
{
    QByteArray mon(364, char(0x40));
    mon[0] = 1;
    ProgramFolder::write(folder.path("m.bin"), mon);
    create();
    // The settings record cannot be rewritten (as on a full disk); the load goes on.
    folder.files.push_back(folder.path("m.bin"));
    {
        TFileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok);
        // The 364-byte file fits under the limit, but rewriting the 524-byte settings record does
        // not. The error is reported and the load still completes, giving type 1 with every key at
        // 0x40.
        w->Open1Click();
    }
    EXPECT_TRUE(folder.texts().contains("Disk full"));
    EXPECT_EQ(st.kbdsettings.kbdtype(), 1);
    EXPECT_TRUE(w->MonitorControl1->isChecked());
    for (TJyeButton *k : w->keys)
        EXPECT_EQ(k->Tag, 0x40);
}

TEST_F(MainWindowTest, TypeTwoSavesNothing)
{
    QByteArray two(484, char(0x12));
    two[0] = 2;
    ProgramFolder::write(folder.path("two.bin"), two);
    settingsWithFile(folder.path("two.bin"));
    create();
    // Type 2 is kept as the current type but dresses no keys, so the captions stay "1".
    EXPECT_EQ(st.kbdsettings.kbdtype(), 2);
    EXPECT_EQ(captions(), QStringList(22, "1"));
    EXPECT_EQ(w->Save1Click(), Tza422ridf::TSave::Failed);
    EXPECT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Failed);
    // Both Save and Save As refuse at once with the same message. They open no chooser and leave
    // two.bin untouched.
    EXPECT_EQ(folder.texts(), QStringList(2, "No keyboard type selected"));
    EXPECT_TRUE(folder.requests.isEmpty());
    EXPECT_EQ(ProgramFolder::read(folder.path("two.bin")), two);

    // A settings record naming another type behaves the same.
    end();
    st = TesselState();
    // The settings record is written directly with type 7 before the window starts, so the type
    // comes from the settings file rather than from a key file.
    TKbdSettings ks(folder.prog());
    ks.setKbdtype(7);
    ASSERT_TRUE(ks.saveconfig());
    create();
    EXPECT_EQ(st.kbdsettings.kbdtype(), 7);
    EXPECT_EQ(w->SaveAs1Click(), Tza422ridf::TSave::Failed);
}

TEST_F(MainWindowTest, ClosingRewritesTheSettingsAndAsksAboutChanges)
{
    create();
    QFile::remove(folder.path("za422rid.ini"));
    // Closing with nothing changed asks nothing, rewrites the removed settings record at its full
    // 524 bytes and hides the window.
    w->Close1Click();
    EXPECT_TRUE(folder.messages.isEmpty());
    EXPECT_EQ(QFileInfo(folder.path("za422rid.ini")).size(), 524);
    EXPECT_FALSE(w->isVisible());

    // A save that fails keeps the window open and the changes marked.
    w->show();
    st.kbdchanged = true;
    folder.answers.push_back(jy::IDYES);
    folder.files.push_back(folder.path("nofolder/k.bin"));
    // Yes starts Save As. The chosen path lies in a folder that does not exist, so the save fails
    // with "File not found", and the window stays open with the changes marked.
    w->Close1Click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(st.kbdchanged);
    EXPECT_EQ(folder.texts().last(), "File not found");

    // A cancelled Save As closes all the same.
    folder.answers.push_back(jy::IDYES);
    // This time no file is queued, so Save As is cancelled, and the window closes anyway.
    w->Close1Click();
    EXPECT_FALSE(w->isVisible());
}

// The real window with the keyboard simulator as port 1: Connect > Download sends the
// whole image and reads it back, and the keys show what was read.
TEST_F(MainWindowTest, DownloadAndUploadThroughTheConnectWindow)
{
    // The window opens with the simulator as port 1. Key 5 is set to 61 so the later read-back can
    // be seen replacing it.
    TKbdSim sim;
    ASSERT_NO_FATAL_FAILURE(createOnKeyboard(sim));
    w->keys[5]->Tag = 61;

    auto run = [&](QPushButton *button) {
        link->LoadkeyClick(button);
        // The timer is stopped so that the loop drives each tick itself. When a reply is pending,
        // the loop waits until it arrives before the next tick. The 5000-tick guard keeps a stuck
        // transfer from hanging the test.
        link->Timer1->stop();   // ticked here, each once the answer is in
        for (int guard = 0; link->transfer.state != 0 && guard < 5000; ++guard) {
            link->Timer1Timer();
            if (link->link.replywait != 0) {
                ASSERT_TRUE(waitFor([&] { return link->link.replywait == 0; }));
            }
        }
    };
    QString afterDownload;
    folder.modal = [&](QDialog &d) {
        ASSERT_EQ(&d, link);
        // The connect window starts on "Keyboard". Index 0 selects All, so the whole image is
        // downloaded.
        EXPECT_EQ(link->ComboBox1->currentText(), "Keyboard");
        link->ComboBox1->setCurrentIndex(0);   // All
        run(link->Setkey);
        afterDownload = link->Label2->text();
        // The keyboard's keys change before they are read back.
        sim.at(1, 0) = 61;
        sim.at(1, 5) = 73;
        run(link->Loadkey);
        d.done(1);
    };
    w->Download1->trigger();
    EXPECT_EQ(afterDownload, "finished");
    EXPECT_EQ(sim.at(1, 5), 73);
    // Each key from 1 to 21 other than 5 must still hold the downloaded code. Keys 0 and 5 then
    // show the read values 61 and 73 with their captions.
    for (int a = 1; a < 22; ++a)
        if (a != 5) {
            EXPECT_EQ(sim.at(1, a), st.machinekbd.keycode(a)) << a;
        }
    EXPECT_EQ(w->keys[0]->Tag, 61);
    EXPECT_EQ(w->keys[0]->Caption(), "Chase Bi");
    EXPECT_EQ(w->keys[5]->Tag, 73);
    EXPECT_EQ(w->keys[5]->Caption(), "Off");
}

} // namespace
