/*
 * Drives the shared modal dialog, reached through JyDlg(), in its message, query and string-entry
 * forms, and checks its layout, focus, caption, picture, placement and results. DlgMessage,
 * DlgQuery and DlgStringEntry block in a modal loop until the dialog closes. So each test first
 * calls whileShown, whose timer acts on the dialog from inside that loop, then makes the blocking
 * call and checks what the act captured into locals. The fixture empties JyDlgHooks before and
 * after each test so the real window appears, and the last test sets hooks to answer with no
 * window at all.
 */
#include "JyDialog.h"
#include "JyeButton.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs act once the dialog is shown modally; fails the showing closed if nothing ends it.
void whileShown(std::function<void(TJyDlg *)> act)
{
    // The timer has no parent and outlives this function; it deletes itself through deleteLater on
    // the first tick that finds the dialog visible, and until then ticks every 5 ms while the
    // modal call waits.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act]() {
        TJyDlg *dlg = JyDlg();
        // Ticks that come before the blocking call has shown the dialog do nothing and leave the
        // work to a later tick.
        if (!dlg->isVisible())
            return;
        // Stopping before act keeps the act to a single run, even if it lets events be processed
        // while clicking or typing.
        poll->stop();
        poll->deleteLater();
        act(dlg);
        // A dialog still open here would keep the blocking call waiting forever; done(0) ends it
        // so the test records a failure instead of hanging.
        if (dlg->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            dlg->done(0);
        }
    });
    poll->start();
}

// The click lands at (5, 5) inside the button, not at its centre, with no keyboard modifiers.
void clickButton(TJyeButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }

// Values read inside whileShown's act and checked after the blocking call has returned; each test
// fills only the fields it uses and leaves the rest at these defaults.
struct Shot {
    int pagesHeight = 0;
    int okTop = 0;
    int cancelTop = 0;
    int labelHeight = 0;
    int editTop = 0;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString picture;
    QString caption;
    bool editFocused = false;
    bool okFocused = false;
};

class JyDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { JyDlgHooks() = {}; }
    void TearDown() override { JyDlgHooks() = {}; }
};

TEST_F(JyDialogTest, MessagePageHeightFollowsWrappedText)
{
    // Line spacing of the message label's font; the exact pixel checks below hold only when it is
    // 13.
    const int line = QFontMetrics(JyDlg()->STD_Text->font()).lineSpacing();
    struct Case {
        QString text;
        int lines;
    } cases[] = {
        {"One line.", 1},
        {"1\n2\n3\n4\n5\n6", 6},
        {"1\r2\r3\r4\r5\r6", 6},   // a carriage return breaks the line too
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6", 6},
        {QString("word ").repeated(80).trimmed(), -1},   // wraps by itself
    };
    for (const Case &c : cases) {
        Shot s;
        // s is captured by reference and filled before DlgMessage returns, because the act runs
        // inside its modal loop.
        whileShown([&](TJyDlg *d) {
            s.pagesHeight = d->Pages->height();
            s.okTop = d->STD_OK->y();
            s.labelHeight = d->STD_Text->height();
            s.caption = d->windowTitle();
            s.okFocused = d->focusWidget() == d->STD_OK;
            QTest::keyClick(d->STD_OK, Qt::Key_Return);   // Return on the focused OK closes it
        });
        DlgMessage(c.text);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_TRUE(s.caption.isEmpty());
        EXPECT_TRUE(s.okFocused);
        // The page is at least 92 pixels high, otherwise label height plus 42: a six-line label of
        // 78 pixels gives 78 + 42 = 120.
        EXPECT_EQ(s.pagesHeight, std::max(92, s.labelHeight + 42));
        // With a 92-pixel page OK stands at 62; with a 120-pixel page at 90, which is the 62 + 28
        // checked below.
        EXPECT_EQ(s.okTop, s.pagesHeight - 30);   // OK keeps its distance to the bottom
        if (c.lines == 1) {
            EXPECT_EQ(s.pagesHeight, 92);
        }
        if (c.lines == 6 && line == 13) {   // the form's 8-point font: 13-pixel lines
            EXPECT_EQ(s.labelHeight, 78);
            EXPECT_EQ(s.pagesHeight, 120);
            EXPECT_EQ(s.okTop, 62 + 28);
        }
        if (c.lines == -1) {
            EXPECT_GT(s.pagesHeight, 92);
        }
    }
    // Checked last so that with another font every other check still runs and this one fails,
    // rather than the exact numbers being skipped silently.
    EXPECT_EQ(line, 13) << "six lines are then not 78 pixels high";
}

// DlgQuery gives 1 only for OK, by click or by Return; Cancel and closing the window both give 2.
TEST_F(JyDialogTest, QueryResults)
{
    struct Case {
        const char *name;
        std::function<void(TJyDlg *)> act;
        int result;
    } cases[] = {
        {"OK", [](TJyDlg *d) { clickButton(d->QRY_OK); }, 1},
        {"Cancel", [](TJyDlg *d) { clickButton(d->QRY_Cancel); }, 2},
        {"Return on OK", [](TJyDlg *d) { QTest::keyClick(d->QRY_OK, Qt::Key_Return); }, 1},
        {"closed", [](TJyDlg *d) { d->close(); }, 2},
    };
    for (const Case &c : cases) {
        QString caption;
        whileShown([&](TJyDlg *d) {
            caption = d->windowTitle();
            c.act(d);
        });
        // The third argument becomes the window title, checked on the next line for every case.
        EXPECT_EQ(DlgQuery(nullptr, "Go on?", "Question"), c.result) << c.name;
        EXPECT_EQ(caption, "Question");
    }
}

TEST_F(JyDialogTest, StringEntryGivesTextOnlyAfterOk)
{
    struct Case {
        const char *name;
        std::function<void(TJyDlg *)> end;
        QString value;
    } cases[] = {
        {"OK", [](TJyDlg *d) { clickButton(d->STR_OK); }, "345"},
        {"Return in the edit box", [](TJyDlg *d) { QTest::keyClick(d->STR_Edit, Qt::Key_Return); }, "345"},
        {"Cancel", [](TJyDlg *d) { clickButton(d->STR_Cancel); }, "12"},
        {"closed", [](TJyDlg *d) { d->close(); }, "12"},
    };
    for (const Case &c : cases) {
        Shot s;
        whileShown([&](TJyDlg *d) {
            s.editFocused = d->focusWidget() == d->STR_Edit;
            s.caption = d->STR_Edit->selectedText();
            s.pagesHeight = d->Pages->height();
            s.editTop = d->STR_Edit->y();
            s.okTop = d->STR_OK->y();
            // Typing replaces the selected default, so the edit holds "345" and not "12345".
            QTest::keyClicks(d->STR_Edit, "345");
            c.end(d);
        });
        // Starting from "untouched" shows the out value is set in every case: to the typed text
        // after OK, to the default "12" after Cancel or close.
        QString value = "untouched";
        DlgStringEntry(nullptr, 0, "Enter Macro Number ", "Macro key A", "12", value);
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_TRUE(s.editFocused);
        EXPECT_EQ(s.caption, "12");   // the default is selected, so typing replaces it
        EXPECT_EQ(s.pagesHeight, 92);
        // The edit sits 13 pixels below the prompt label, whatever height the label has.
        EXPECT_EQ(s.editTop, JyDlg()->STR_Text->height() + 13);
        EXPECT_EQ(s.okTop, 62);
    }
}

// A four-line prompt puts the edit 13 pixels below the taller label and grows the page to edit top
// plus 63, past the 92-pixel minimum; both buttons share one row 30 pixels above the bottom.
TEST_F(JyDialogTest, LongPromptPushesEditAndButtonsDown)
{
    Shot s;
    whileShown([&](TJyDlg *d) {
        s.labelHeight = d->STR_Text->height();
        s.editTop = d->STR_Edit->y();
        s.pagesHeight = d->Pages->height();
        s.okTop = d->STR_OK->y();
        s.cancelTop = d->STR_Cancel->y();
        clickButton(d->STR_OK);
    });
    QString value;
    DlgStringEntry(nullptr, 0, "a\nb\nc\nd", "Caption", "x", value);
    EXPECT_EQ(s.editTop, s.labelHeight + 13);
    EXPECT_EQ(s.pagesHeight, s.editTop + 21 + 42);
    EXPECT_GT(s.pagesHeight, 92);
    EXPECT_EQ(s.okTop, s.pagesHeight - 30);
    EXPECT_EQ(s.cancelTop, s.okTop);
}

// Only kind 2 masks the entry and shows DT_LOCK; the kind 0 case right after it shows that the
// shared dialog does not keep the password mode from the call before.
TEST_F(JyDialogTest, KindTwoMasksAndKindZeroShowsPlainTextAgain)
{
    struct Case {
        int kind;
        QLineEdit::EchoMode echo;
        const char *picture;
    } cases[] = {
        {2, QLineEdit::Password, "DT_LOCK"},
        {0, QLineEdit::Normal, "DT_DEFAULT"},
        {1, QLineEdit::Normal, "DT_DEFAULT"},
        {7, QLineEdit::Normal, "DT_DEFAULT"},
    };
    for (const Case &c : cases) {
        Shot s;
        whileShown([&](TJyDlg *d) {
            s.echo = d->STR_Edit->echoMode();
            s.picture = d->STR_Image->property("picture").toString();
            EXPECT_FALSE(d->STR_Image->pixmap().isNull());
            if (c.echo == QLineEdit::Password) {
                // The masking character comes from the edit's style hint and is checked only in
                // the password case.
                EXPECT_EQ(d->STR_Edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), '*');
            }
            clickButton(d->STR_OK);
        });
        QString value;
        DlgStringEntry(nullptr, c.kind, "Password", "Lock", "secret", value);
        EXPECT_EQ(s.echo, c.echo) << c.kind;
        EXPECT_EQ(s.picture, c.picture) << c.kind;
        EXPECT_EQ(value, "secret");
    }
}

// On the message page kinds 1 and 9 both give DT_NOENTRY, 2 gives DT_LOCK and 0 gives DT_DEFAULT.
TEST_F(JyDialogTest, MessagePictureByKindAndOtherKindsKeepIt)
{
    struct Case {
        int kind;
        const char *picture;
    } cases[] = {{1, "DT_NOENTRY"}, {9, "DT_NOENTRY"}, {2, "DT_LOCK"}, {0, "DT_DEFAULT"}};
    for (const Case &c : cases) {
        QString picture;
        whileShown([&](TJyDlg *d) {
            picture = d->STD_Image->property("picture").toString();
            clickButton(d->STD_OK);
        });
        // ShowStandard is called directly so the kind can be chosen; OK ends each showing.
        JyDlg()->ShowStandard(nullptr, c.kind, "c", "t");
        EXPECT_EQ(picture, c.picture) << c.kind;
    }
}

// PlaceNear centres the dialog's frame on the form's frame, halving with integer division, or on
// the pointer when it gets no form.
TEST_F(JyDialogTest, PlaceNearCentresOnFormOrPointer)
{
    TJyDlg *d = JyDlg();
    const QSize size = d->frameGeometry().size();
    QWidget form;
    // Odd sizes make the halving drop a pixel, so the expected point also fixes the rounding
    // direction.
    form.setGeometry(100, 200, 601, 401);
    const QRect f = form.frameGeometry();
    d->PlaceNear(&form);
    EXPECT_EQ(d->frameGeometry().topLeft(),
              QPoint(f.left() + (f.width() - size.width()) / 2, f.top() + (f.height() - size.height()) / 2));

    QCursor::setPos(500, 400);
    // The pointer is read back rather than taken as set, since the system may not put it exactly
    // where asked.
    const QPoint p = QCursor::pos();
    d->PlaceNear(nullptr);
    EXPECT_EQ(d->frameGeometry().topLeft(), QPoint(p.x() - size.width() / 2, p.y() - size.height() / 2));
}

TEST_F(JyDialogTest, MessageCentresOnMainWindowOrPointerBeforeThereIsOne)
{
    QPoint at;
    const auto message = [&](const QString &text) {
        whileShown([&](TJyDlg *d) {
            at = d->frameGeometry().topLeft();
            clickButton(d->STD_OK);
        });
        DlgMessage(text);
    };
    // The first showing only gives the dialog its size; its own position is not checked.
    message("size it");   // the placing uses the size of the previous showing
    const QSize size = JyDlg()->frameGeometry().size();

    QCursor::setPos(400, 300);
    const QPoint p = QCursor::pos();
    message("no main window yet");
    EXPECT_EQ(at, QPoint(p.x() - size.width() / 2, p.y() - size.height() / 2));

    QWidget mainWindow;
    mainWindow.setGeometry(50, 60, 700, 500);
    // The main window is shown and exposed before the message, whose place must then follow this
    // window's frame instead of the pointer.
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    const QRect f = mainWindow.frameGeometry();
    message("over the main window");
    EXPECT_EQ(at, QPoint(f.left() + (f.width() - size.width()) / 2, f.top() + (f.height() - size.height()) / 2));
}

TEST_F(JyDialogTest, HooksAnswerInPlaceOfTheWindow)
{
    QString seen;
    JyDlgHooks().message = [&](const QString &t) { seen = t; };
    DlgMessage("hello");
    EXPECT_EQ(seen, "hello");

    JyDlgHooks().query = [&](const QString &t, const QString &c) {
        seen = t + "|" + c;
        return 2;
    };
    EXPECT_EQ(DlgQuery(nullptr, "text", "caption"), 2);
    EXPECT_EQ(seen, "text|caption");

    // Whatever the hook types, only OK hands it back.
    for (int result : {1, 2}) {
        // The hook sees kind 0 and a value already holding the default; only a result of 1 lets
        // its typed text reach the caller.
        JyDlgHooks().entry = [&](int kind, const QString &, const QString &, const QString &def, QString &v) {
            EXPECT_EQ(kind, 0);
            EXPECT_EQ(v, def);
            v = "typed";
            return result;
        };
        QString value;
        DlgStringEntry(nullptr, 0, "p", "c", "def", value);
        EXPECT_EQ(value, result == 1 ? "typed" : "def");
    }
    // With the hooks answering, the real dialog was never shown.
    EXPECT_FALSE(JyDlg()->isVisible());
}

} // namespace
