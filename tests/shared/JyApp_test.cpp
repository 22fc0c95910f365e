/*
 * Exercises the about form (TJyApp) and the splash form (TJyApp3): how version texts are read into
 * the shared JyAppRecord, how the continue timer runs, which result each way out gives, how a
 * credits file beside the executable is turned into shown text, and the web address label. Each
 * test runs in its own temporary program folder. Hooks stand in for the executable's path, the
 * version block, the URL opener and the message box. SetUp resets the global hooks and the record,
 * so no test sees another's leftovers. The credits file is read when the Credits button is
 * pressed, and its button is shown only if the file exists when the form is built.
 */
#include "JYAPPU3.h"
#include "JyAppU.h"
#include "JyeButton.h"
#include "fifowatch.h"
#include "messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

namespace {

// Clicks at (5,5) in the button's own coordinates, with no modifier keys.
void click(TJyeButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }

// A program folder of its own for each test, with the executable "tessel" in it.
class JyAppTest : public ::testing::Test
{
protected:
    // The program folder, removed together with its credits file when the fixture is destroyed.
    QTemporaryDir dir;
    // Read through the exePath hook at each call, so a test may change it before building a form,
    // as the compiled version test does.
    QString exe;
    // Text of each message box, in the order they were asked for.
    std::vector<QString> messages;

    // Global hooks and the record are cleared first, so a value set by an earlier test cannot leak
    // in.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        exe = dir.filePath("tessel");
        JyAppHooks() = {};
        JyAppHooks().exePath = [this] { return exe; };
        JyAppRecord() = {};
        // Answers IDOK at once without showing a dialog, so a refused credits file cannot stop the
        // test.
        jy::MessageBoxHook() = [this](const QString &text, const QString &, const QString &, int) {
            messages.push_back(text);
            return jy::IDOK;
        };
    }
    // The hooks capture this, so they are cleared before the fixture is destroyed.
    void TearDown() override
    {
        JyAppHooks() = {};
        jy::MessageBoxHook() = nullptr;
    }
    // Opening WriteOnly truncates, so each call replaces the whole previous credits file.
    void writeCredits(const QByteArray &bytes)
    {
        QFile f(dir.filePath("tessel.crd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Rules shown by the table: a nonempty file version gets a "v" prefix, an empty one gives "No
// Version!" and a missing one gives "". A missing translation blanks the version and names the
// product "No Name!".
TEST_F(JyAppTest, ReadVersionInfoDefaults)
{
    // 300 characters, so the cut at 255 shows.
    const QString longName(300, QChar('n'));
    struct Case {
        const char *name;
        TJyVersionBlock block;
        QString product, version;
    } cases[] = {
        {"file version 1.4.1.0", {true, true, QString("Tessel"), QString("1.4.1.0")}, "Tessel", "v1.4.1.0"},
        {"empty file version", {true, true, QString("Tessel"), QString("")}, "Tessel", "No Version!"},
        {"no file version entry", {true, true, QString("Tessel"), std::nullopt}, "Tessel", ""},
        {"empty product name", {true, true, QString(""), QString("2.0")}, "No Name!", "v2.0"},
        {"no product name entry", {true, true, std::nullopt, QString("2.0")}, "No Name!", "v2.0"},
        {"no translation", {true, false, QString("Tessel"), QString("2.0")}, "No Name!", ""},
        {"no block", {false, false, QString("Tessel"), QString("2.0")}, "", ""},
        {"long name cut at 255", {true, true, longName, QString("1")}, longName.left(255), "v1"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so the empty texts of "no block" come from this reset and not
        // from the case before.
        JyAppRecord() = {};
        // Captures c by reference, which is safe because the hook is only called within this
        // iteration.
        JyAppHooks().versionBlock = [&] { return c.block; };
        ReadVersionInfo();
        EXPECT_EQ(JyAppRecord().productname, c.product) << c.name;
        EXPECT_EQ(JyAppRecord().versiontext, c.version) << c.name;
    }

    // Without a block the texts of the previous reading stay.
    JyAppHooks().versionBlock = [] { return TJyVersionBlock{true, true, QString("A"), QString("1")}; };
    // With the next line, shows that an empty block leaves the record untouched rather than
    // blanking it.
    ReadVersionInfo();
    JyAppHooks().versionBlock = [] { return TJyVersionBlock{}; };
    ReadVersionInfo();
    EXPECT_EQ(JyAppRecord().productname, "A");
    EXPECT_EQ(JyAppRecord().versiontext, "v1");
}

TEST_F(JyAppTest, CompiledVersionAndProgramNames)
{
    // With a suffix, yet progname is expected to be "tessel", so the suffix is dropped from the
    // name.
    exe = dir.filePath("tessel.exe");
    // Set before the form is built, so the form's labels are filled from it.
    JySetCompiledVersion("tessel", "1.2.3");
    TJyApp form;
    EXPECT_EQ(JyAppRecord().progdir, dir.path() + "/");
    EXPECT_EQ(JyAppRecord().progname, "tessel");
    // Built as progdir + progname + ".crd".
    EXPECT_EQ(JyCreditsFileName(), dir.filePath("tessel.crd"));
    const TJyVersionBlock block = JyCompiledVersionBlock();
    ASSERT_TRUE(block.productName && block.fileVersion);
    EXPECT_EQ(*block.productName, "tessel");
    EXPECT_EQ(form.AppName->text(), *block.productName);
    EXPECT_EQ(form.AppVersion->text(), "v" + *block.fileVersion);
}

TEST_F(JyAppTest, CreditsButtonOnlyWithTheFile)
{
    {
        // Scoped, so this form is gone before the credits file is written.
        TJyApp3 form;
        EXPECT_TRUE(form.B_Credits->isHidden());
    }
    writeCredits("thanks");
    TJyApp3 form;
    EXPECT_FALSE(form.B_Credits->isHidden());
}

TEST_F(JyAppTest, StartUpModeTimerRunsOnTheStatusPageOnly)
{
    writeCredits("Thanks to all.");
    TJyApp3 form;
    form.AutoContinue = true;
    EXPECT_FALSE(form.ContinueTimer->isActive());
    form.show();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Status);
    // The timer starts on show, not on construction.
    EXPECT_TRUE(form.ContinueTimer->isActive());
    EXPECT_EQ(form.ContinueTimer->interval(), 3000);

    click(form.B_Credits);
    // Leaving the Status page stops the timer instead of letting it close the splash behind the
    // credits.
    EXPECT_FALSE(form.ContinueTimer->isActive());
    EXPECT_EQ(form.PageControl1->currentWidget(), form.CreditTab);
    EXPECT_TRUE(form.isVisible());

    click(form.JyeButton4);   // Back
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Status);
    EXPECT_TRUE(form.ContinueTimer->isActive());
    // More than 2000 of 3000 ms left shows the count restarted on return, not resumed.
    EXPECT_GT(form.ContinueTimer->remainingTime(), 2000);   // counted afresh

    click(form.JyeButton5);   // Quit
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), 2);
}

TEST_F(JyAppTest, AboutModeHasNoTimer)
{
    writeCredits("x");
    struct Case {
        const char *name;
        std::function<TJyeButton *(TJyAppBase &)> button;
        int result;
    } cases[] = {
        {"Continue", [](TJyAppBase &f) { return f.B_Continue; }, 1},
        {"Quit", [](TJyAppBase &f) { return f.JyeButton5; }, 2},
    };
    // The about form never starts the timer, not even on return from the credits page.
    for (const Case &c : cases) {
        TJyApp form;
        form.show();
        EXPECT_FALSE(form.ContinueTimer->isActive()) << c.name;
        click(form.B_Credits);
        click(form.JyeButton4);
        EXPECT_FALSE(form.ContinueTimer->isActive()) << c.name;
        click(c.button(form));
        EXPECT_FALSE(form.isVisible()) << c.name;
        EXPECT_EQ(form.result(), c.result) << c.name;
    }
}

TEST_F(JyAppTest, ClosedBySystemCountsAsQuitAndEscapeDoesNothing)
{
    TJyApp3 form;
    form.AutoContinue = true;
    form.show();
    // Escape leaves the form open, but a close from outside gives result 2, like Quit, and stops
    // the timer.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_EQ(form.result(), 2);
    EXPECT_FALSE(form.ContinueTimer->isActive());
}

// Runs act on the modal splash once it is shown.
void whenSplashShown(std::function<void(TJyApp3 *)> act)
{
    // On the heap, because it must outlive this call; ShowSplash's modal loop is what runs its 5
    // ms timeouts.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *splash = qobject_cast<TJyApp3 *>(w);
            if (splash && splash->isVisible()) {
                // Stopped and freed before act, so an act that ends the modal loop is never run
                // twice; deleteLater because the timer is inside its own slot.
                poll->stop();
                poll->deleteLater();
                act(splash);
                return;
            }
        }
    });
    poll->start();
}

TEST_F(JyAppTest, ShowSplashEndsWithOneAfterItsTimerAndTwoAfterQuit)
{
    bool timerRan = false;
    // Records whether the timer runs when the splash first shows, since nothing is clicked in this
    // run.
    whenSplashShown([&](TJyApp3 *s) { timerRan = s->ContinueTimer->isActive(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ShowSplash(), 1);
    EXPECT_TRUE(timerRan);
    // About 3000 ms is expected before result 1.
    EXPECT_GE(clock.elapsed(), 2500);   // a coarse timer may fire a little early

    whenSplashShown([](TJyApp3 *s) { click(s->JyeButton5); });
    EXPECT_EQ(ShowSplash(), 2);
    whenSplashShown([](TJyApp3 *s) { click(s->B_Continue); });
    EXPECT_EQ(ShowSplash(), 1);
}

TEST_F(JyAppTest, CreditsTextPlainAndRich)
{
    struct Case {
        const char *name;
        QByteArray file;
        QString shown;
    } cases[] = {
        {"plain text as is", "Line one\r\n  {braces} \\rtf\r\nLine three", "Line one\n  {braces} \\rtf\nLine three"},
        {"plain Windows code page", "Caf\xe9 \x93quoted\x94", QString::fromUtf8("Café “quoted”")},
        {"rich text",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red0\\green0\\blue128;}"
         "{\\*\\generator Riched20;}\\viewkind4\\uc1\\pard\\cf1\\b\\f0\\fs20 Tessel\\b0\\par\n"
         "Written by \\'c9mile\\tab and \\u8364?co.\\par\n{\\i Thanks} to \\{all\\}\\par\n}",
         QString::fromUtf8("Tessel\nWritten by Émile\tand €co.\nThanks to {all}")},
        {"pictures and destinations dropped",
         "{\\rtf1{\\*\\panose 020b}A{\\pict\\pngblip\\picw2 89504e47{\\*\\blipuid 0a}0d0a}B"
         "{\\header H}{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt C}}\\par}",
         "ABC"},
        {"unicode fallbacks",
         "{\\rtf1\\uc2 \\u8212--x\\uc0\\u8364 y{\\uc1\\u-3999?}\\u8212-\\u8211\\'96z}",
         QString::fromUtf8("—x€y\uf061—-––z")},
        {"symbols and escapes", "{\\rtf1 a\\~b\\_c\\-d\\\\e\\\nf\\emdash\\bullet g\\lquote\\rdblquote}",
         QString::fromUtf8("a b-cd\\e\nf—•g‘”")},
        // The bytes after \\binN are data: no brace or backslash among them counts.
        {"binary data with a closing brace", "{\\rtf1 A{\\pict\\pngblip\\bin3 }x{}B}", "AB"},
        {"binary data with opening braces", "{\\rtf1 A{\\pict\\bin2 {{}B\\par C}", "AB\nC"},
        {"binary data with a backslash and no blank before it", "{\\rtf1 A{\\pict\\bin5\\par}}B}", "AB"},
        {"binary data cut short", "{\\rtf1 A{\\pict\\bin9 }B", "A"},
        {"cut short in a control word", "{\\rtf1 tail\\pa", "tail"},
        {"cut short in a hexadecimal character", "{\\rtf1 tail\\'e", QStringLiteral("tail") + QChar(0x0E)},
        {"cut short after a backslash", "{\\rtf1 tail\\", "tail"},
    };
    // A fresh form for each case; the text is read only on the click.
    for (const Case &c : cases) {
        writeCredits(c.file);
        TJyApp form;
        click(form.B_Credits);
        EXPECT_EQ(form.Credits->toPlainText(), c.shown) << c.name;
        EXPECT_TRUE(form.Credits->isReadOnly());
    }
    // No case, however malformed, raises a message box.
    EXPECT_TRUE(messages.empty());
}

// Rich text with a picture in it runs to tens of MB of picture data; its text shows, also
// where a control word lies across the pieces that the file is read in (64 KiB).
TEST_F(JyAppTest, CreditsWithLargePicturesShowTheirText)
{
    // The picture group is left open here; the tail closes it before the text that must show.
    const QByteArray head = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0 Tessel\\par"
                            "{\\pict\\pngblip\\picw640\\pich480\\picscalex100 ";
    // 128 hex digits plus CRLF, 130 bytes a line.
    const QByteArray line = QByteArray("89504e470d0a1a0a0000000d49484452").repeated(4) + "\r\n";
    const QByteArray tail = "}\\u8364?\\'93x\\'94\\par{\\i with} thanks\\par}";
    const QString shown = QString::fromUtf8("Tessel\n€“x”\nwith thanks");
    struct Case {
        QString name;
        qsizetype size;   // of the whole file
    };
    std::vector<Case> cases{{"1.2 MB", 1'200'120}, {"40 MB", 40'000'000}};
    for (int k = 0; k <= 12; ++k)
        cases.push_back({QStringLiteral("text at %1 before a piece ends").arg(k), 65536 - k + qsizetype(tail.size()) - 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // One line too many, then cut to the exact size, so the picture may end inside a line.
        QByteArray picture = line.repeated((c.size - head.size() - tail.size()) / line.size() + 1);
        picture.truncate(c.size - head.size() - tail.size());
        writeCredits(head + picture + tail);
        ASSERT_EQ(QFileInfo(dir.filePath("tessel.crd")).size(), c.size);
        messages.clear();
        TJyApp form;
        click(form.B_Credits);
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].toStdString());
        EXPECT_EQ(form.PageControl1->currentWidget(), form.CreditTab);
        EXPECT_EQ(form.Credits->toPlainText(), shown);
    }
}

// A picture's binary data shows nothing, whatever bytes it holds, also where it lies across
// the pieces that the file is read in.
TEST_F(JyAppTest, CreditsWithBinaryPicturesShowTheirText)
{
    // Fixed seed, so a failing run repeats the same bytes.
    std::mt19937 rng(29);
    // The second size spans three whole pieces and a remainder of 17.
    for (const qsizetype size : {qsizetype(100'000), qsizetype(65536 * 3 + 17)}) {
        SCOPED_TRACE(size);
        QByteArray data(size, Qt::Uninitialized);
        for (char &c : data)
            c = char(rng());
        // The single space ends \binN; the random bytes after it include braces and backslashes,
        // which must not count.
        writeCredits("{\\rtf1 Tessel\\par{\\pict\\pngblip\\picw640\\bin" + QByteArray::number(size) + " " + data +
                     "}with thanks\\par}");
        messages.clear();
        TJyApp form;
        click(form.B_Credits);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(form.Credits->toPlainText(), "Tessel\nwith thanks");
    }
}

// The text kept of a credits file is bounded: its first MiB shows, and a character of
// UTF-8 that the limit cuts is left out whole.
TEST_F(JyAppTest, CreditsBeyondTheTextLimitShowTheirBeginning)
{
    // With 1 MiB = 1048576: "a" plus 524287 é fill 1048575 bytes, and the next é would cross the
    // limit, so it is left out whole, giving limit / 2 - 1 é.
    const qsizetype limit = qsizetype(1) << 20;
    const QByteArray e = QString::fromUtf8("é").toUtf8();
    struct Case {
        const char *name;
        QByteArray file;
        QString shown;
    } cases[] = {
        {"plain text of 2 MiB", "a" + e.repeated(limit), "a" + QString::fromUtf8("é").repeated(limit / 2 - 1)},
        {"rich text of 3 MiB", "{\\rtf1 " + QByteArray(3 * limit, 'x') + "}", QString(limit, QChar('x'))},
        // U+1F600 as its two halves, the second beyond the limit.
        {"rich text cut inside a character", "{\\rtf1 " + QByteArray(limit - 1, 'x') + "\\u-10179?\\u-8704?}",
         QString(limit - 1, QChar('x'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeCredits(c.file);
        messages.clear();
        TJyApp form;
        click(form.B_Credits);
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].toStdString());
        // Compared with == so that a failure prints only a size, not a MiB of text.
        EXPECT_TRUE(form.Credits->toPlainText() == c.shown) << form.Credits->toPlainText().size();
    }
}

TEST_F(JyAppTest, CreditsFileGoneWhenPressed)
{
    writeCredits("x");
    TJyApp3 form;
    form.AutoContinue = true;
    form.show();
    // Removed after the form is built, so the button is still shown when pressed.
    ASSERT_TRUE(QFile::remove(dir.filePath("tessel.crd")));
    click(form.B_Credits);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot open file " + dir.filePath("tessel.crd"));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Status);
    // The press stops the timer even though the page stays on Status.
    EXPECT_FALSE(form.ContinueTimer->isActive());
    EXPECT_TRUE(form.isVisible());
}

// A FIFO under the credits' name is never waited in and a file far larger than any credits
// is not read; each says so and the splash goes on.
TEST_F(JyAppTest, CreditsThatAreNoRegularFileOrTooLargeAreRefusedUnread)
{
    const QString name = dir.filePath("tessel.crd");
    // Far beyond the 67108864-byte maximum that the expected message names.
    const qint64 huge = qint64(4) << 30;
    for (const char *what : {"FIFO", "4 GiB"}) {
        SCOPED_TRACE(what);
        QFile::remove(name);
        // Declared inside the loop, so each iteration's watch is destroyed before the next.
        std::unique_ptr<TFifoWatch> fifo;
        QString why;
        if (QByteArray(what) == "FIFO") {
            fifo = std::make_unique<TFifoWatch>(name);
            ASSERT_TRUE(fifo->made);
            why = "not a regular file";
        } else {
            writeCredits("Thanks to all.");
            ASSERT_TRUE(QFile::resize(name, huge));
            // The expected message names both the real size and the limit.
            why = QStringLiteral("too large (%1 bytes, more than 67108864)").arg(huge);
        }
        messages.clear();
        TJyApp3 form;
        form.AutoContinue = true;
        form.show();
        ASSERT_FALSE(form.B_Credits->isHidden());
        click(form.B_Credits);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Cannot open file " + name + ": " + why);
        EXPECT_EQ(form.PageControl1->currentWidget(), form.Status);
        EXPECT_TRUE(form.isVisible());
        if (fifo) {
            EXPECT_FALSE(fifo->released);
        }
    }
}

TEST_F(JyAppTest, WebAddressLabelOpensTheSettingOnTheAboutWindowOnly)
{
    // JyWebLink is global, so it is saved here and put back at the end.
    const TJyWebLink saved = JyWebLink();
    JyWebLink() = {"https://support.example.org/tessel", "support.example.org"};
    std::vector<QUrl> opened;
    JyAppHooks().openUrl = [&](const QUrl &u) {
        opened.push_back(u);
        return true;
    };
    {
        TJyApp3 splash;
        EXPECT_EQ(splash.Label3->text(), "support.example.org");
        // The splash shows the address text, but a click on it opens nothing.
        QTest::mouseClick(splash.Label3, Qt::LeftButton);
        EXPECT_TRUE(opened.empty());
    }
    TJyApp about;
    EXPECT_EQ(about.Label3->text(), "support.example.org");
    QTest::mouseClick(about.Label3, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://support.example.org/tessel"));
    JyWebLink() = saved;
}

} // namespace
