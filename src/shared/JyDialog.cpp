/*
 * Builds and runs the single modal window for a message, a question or a one-line entry, and the
 * free routines that send each request either to a test hook or to that window. JyDlg creates the
 * one TJyDlg at first use and keeps it in a guarded pointer, so it is built again if it is ever
 * deleted. Each Show method places the window near a form or the mouse pointer and picks one of
 * three stacked pages. It then sets the picture and text, grows the pages and the window to fit
 * the wrapped text, and runs exec. OK ends it with 1; Cancel, Escape and a close by the system end
 * it with 2.
 */
#include "JyDialog.h"

#include "JyeButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStackedWidget>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a global function; the
// constructor calls it so the pictures under :/jyshared are registered before setPicture loads
// them.
static void initJySharedResources() { Q_INIT_RESOURCE(jyshared_ui); }

namespace {

const QColor clNavy(0x00, 0x00, 0x80);
// Layout in pixels: the page area is 318 wide and at least 92 high, with an 8-pixel border on
// every side, and labels wrap at 241.
constexpr int PageWidth = 318;
constexpr int DesignPageHeight = 92;
constexpr int BorderWidth = 8;
constexpr int LabelWidth = 241;
constexpr int LabelMinHeight = 41;

// Shows every character of a masked entry as "*".
class TStarStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Only the edit box on the entry page uses this style, so a masked entry echoes * whatever
        // the platform's default is.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFont dialogFont()
{
    QFont f = QApplication::font();
    // The layout uses fixed pixel geometry, so the font is also sized in pixels.
    f.setPixelSize(11);
    return f;
}

// Height of a label's text wrapped at its fixed width.
int wrappedHeight(QLabel *label)
{
    // Empty text measures 0, so an empty prompt puts the edit box at 13; the text pages still
    // apply their 41-pixel minimum.
    if (label->text().isEmpty())
        return 0;
    return label->heightForWidth(LabelWidth);
}

QPointer<TJyDlg> &instance()
{
    // QPointer clears itself when the window is deleted, so JyDlg sees null and builds a new one.
    static QPointer<TJyDlg> dlg;
    return dlg;
}

// Deleting a null pointer does nothing, so this is harmless if the window is already gone.
void freeInstance() { delete instance().data(); }

// The application's main window: the first visible plain top-level window.
QWidget *mainForm()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Only plain Qt::Window types count, which leaves out dialogs and tool windows, and the
        // message window itself is skipped.
        if (w->windowType() == Qt::Window && w->isVisible() && !qobject_cast<TJyDlg *>(w))
            return w;
    }
    // With no main window, PlaceNear centres on the mouse pointer instead.
    return nullptr;
}

} // namespace

TJyDlgHooks &JyDlgHooks()
{
    static TJyDlgHooks hooks;
    return hooks;
}

TJyDlg *JyDlg()
{
    if (!instance()) {
        instance() = new TJyDlg;
        // Each rebuild adds one more routine; each deletes whatever instance is current, and a
        // null one does nothing.
        qAddPostRoutine(freeInstance);
    }
    return instance();
}

TJyDlg::TJyDlg(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    initJySharedResources();
    setWindowTitle(QStringLiteral("_Caption"));
    setFont(dialogFont());
    setAutoFillBackground(true);

    FStarStyle = new TStarStyle;
    // QWidget::setStyle does not take ownership, so the window owns the style and frees it with
    // itself.
    FStarStyle->setParent(this);

    Pages = new QStackedWidget(this);
    Pages->setGeometry(BorderWidth, BorderWidth, PageWidth, DesignPageHeight);

    auto makePage = [this]() {
        auto *page = new QWidget;
        Pages->addWidget(page);
        return page;
    };
    auto makeImage = [](QWidget *page) {
        auto *image = new QLabel(page);
        image->setGeometry(0, 0, 49, 49);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return image;
    };
    auto makeLabel = [](QWidget *page) {
        auto *label = new QLabel(page);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The label starts at x 64, right of the 49-pixel picture; its height of 13 is replaced
        // once text is set.
        label->setGeometry(64, 0, LabelWidth, 13);
        return label;
    };

    P_STRINGENTRY = makePage();
    STR_Image = makeImage(P_STRINGENTRY);
    STR_Text = makeLabel(P_STRINGENTRY);
    STR_Edit = new QLineEdit(P_STRINGENTRY);
    STR_Edit->setGeometry(64, 28, 246, 21);
    STR_Edit->setStyle(FStarStyle);
    // The filter lets Return or Enter in the edit box accept the window (see eventFilter).
    STR_Edit->installEventFilter(this);
    STR_Cancel = makeButton(P_STRINGENTRY, QStringLiteral("Cancel"), 129, 80);
    STR_OK = makeButton(P_STRINGENTRY, QStringLiteral("OK"), 224, 86);
    STR_Cancel->OnClick = [this](TJyeButton *) { MR_Cancel(); };
    STR_OK->OnClick = [this](TJyeButton *) { MR_Ok(); };

    P_Standard = makePage();
    STD_Image = makeImage(P_Standard);
    STD_Text = makeLabel(P_Standard);
    STD_OK = makeButton(P_Standard, QStringLiteral("OK"), 224, 86);
    STD_OK->OnClick = [this](TJyeButton *) { MR_Ok(); };

    P_QUERY = makePage();
    QRY_image = makeImage(P_QUERY);
    QRY_Text = makeLabel(P_QUERY);
    QRY_Cancel = makeButton(P_QUERY, QStringLiteral("Cancel"), 112, 86);
    QRY_OK = makeButton(P_QUERY, QStringLiteral("OK"), 224, 86);
    QRY_Cancel->OnClick = [this](TJyeButton *) { MR_Cancel(); };
    QRY_OK->OnClick = [this](TJyeButton *) { MR_Ok(); };

    // Applies the design height, so the buttons start at their design position.
    setPagesHeight(DesignPageHeight);
}

TJyeButton *TJyDlg::makeButton(QWidget *page, const QString &caption, int x, int w)
{
    auto *b = new TJyeButton(page);
    // Buttons start 30 pixels above the bottom of the design page: 92 - 30 = 62.
    b->setGeometry(x, DesignPageHeight - 30, w, 20);
    b->setCaption(caption);
    b->Colors().setRing_Off(clNavy);
    b->Colors().setText_Off(clNavy);
    b->setFontColor(clNavy);
    b->setTabStop(true);
    return b;
}

// The page control wraps its pages and the window wraps the page control; the buttons keep
// their distance to the bottom edge.
void TJyDlg::setPagesHeight(int h)
{
    h = std::max(h, DesignPageHeight);
    // The buttons keep 30 pixels to the bottom edge: h = 92 puts them at 62, and h = 130 puts them
    // at 100.
    const int buttonTop = h - (DesignPageHeight - 62);
    for (TJyeButton *b : {STR_Cancel, STR_OK, STD_OK, QRY_Cancel, QRY_OK})
        b->move(b->x(), buttonTop);
    Pages->setGeometry(BorderWidth, BorderWidth, PageWidth, h);
    // 318 + 2 * 8 = 334 wide, and the same border is added to the height.
    setFixedSize(PageWidth + 2 * BorderWidth, h + 2 * BorderWidth);
}

void TJyDlg::setPicture(QLabel *image, int Kind, bool entryPage)
{
    // On the entry page Kind 2 shows the lock and every other kind the default picture; on text
    // pages 0, 1 and 2 choose default, no-entry and lock.
    const char *name = nullptr;
    if (entryPage)
        name = Kind == 2 ? "DT_LOCK" : "DT_DEFAULT";
    else if (Kind == 0)
        name = "DT_DEFAULT";
    else if (Kind == 1)
        name = "DT_NOENTRY";
    else if (Kind == 2)
        name = "DT_LOCK";
    if (!name)
        return;   // other kinds keep the previous picture
    image->setPixmap(QPixmap(QStringLiteral(":/jyshared/%1.png").arg(QLatin1String(name))));
    // Keeps the picture's name on the label, so it can be read back with property("picture").
    image->setProperty("picture", QString::fromLatin1(name));
}

void TJyDlg::PlaceNear(QWidget *Form)
{
    // Sizes of the window as it stands (its previous showing); integer division truncates to zero.
    const QRect own = frameGeometry();
    QPoint target;
    if (Form) {
        const QRect f = Form->frameGeometry();
        // Centres this frame over the form's frame: a form 800 wide and a window 340 wide give a
        // left offset of (800 - 340) / 2 = 230.
        target = QPoint(f.left() + (f.width() - own.width()) / 2, f.top() + (f.height() - own.height()) / 2);
    } else {
        const QPoint p = QCursor::pos();
        target = QPoint(p.x() - own.width() / 2, p.y() - own.height() / 2);
    }
    FTarget = target;
    placeFrame();
}

// Callers break lines with a carriage return, as the message texts are written;
// a Qt label breaks only at a line feed.
static QString labelText(QString text)
{
    // The pair is replaced first so that "\r\n" becomes one line feed, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int TJyDlg::showTextPage(QWidget *Form, int Kind, const QString &Caption, QWidget *page, QLabel *image,
                         QLabel *label, const QString &Text)
{
    PlaceNear(Form);
    setWindowTitle(Caption);
    Pages->setCurrentWidget(page);
    setPicture(image, Kind, false);
    label->setText(labelText(Text));
    // For example, a label that wraps to 60 gives pages 102 high, with the buttons at 72.
    const int h = std::max(LabelMinHeight, wrappedHeight(label));
    label->setGeometry(64, 0, LabelWidth, h);
    setPagesHeight(h + 42);
    // exec blocks in its own event loop and returns 1 or 2 from done.
    return exec();
}

// The outer frame goes to the target, whatever frame the platform reports; showing the window
// can change the frame, so this runs again then.
void TJyDlg::placeFrame()
{
    move(FTarget);
    // If the frame landed elsewhere, for example 30 pixels above the target, the window moves by
    // that difference, here 30 down.
    if (frameGeometry().topLeft() != FTarget)
        move(pos() + (FTarget - frameGeometry().topLeft()));
}

void TJyDlg::ShowStandard(QWidget *Form, int Kind, const QString &Caption, const QString &Text)
{
    // The standard page has only OK, so the result is dropped.
    showTextPage(Form, Kind, Caption, P_Standard, STD_Image, STD_Text, Text);
}

int TJyDlg::ShowQuery(QWidget *Form, int Kind, const QString &Caption, const QString &Text)
{
    return showTextPage(Form, Kind, Caption, P_QUERY, QRY_image, QRY_Text, Text);
}

void TJyDlg::ShowStringEntry(QWidget *Form, int Kind, const QString &Caption, const QString &Prompt,
                             const QString &Default, QString &Value)
{
    PlaceNear(Form);
    setWindowTitle(Caption);
    Pages->setCurrentWidget(P_STRINGENTRY);
    STR_Text->setText(labelText(Prompt));
    // The entry page has no 41-pixel minimum: a prompt of height 26 puts the edit box at 39 and
    // makes the pages 39 + 21 + 42 = 102 high.
    const int th = wrappedHeight(STR_Text);
    STR_Text->setGeometry(64, 0, LabelWidth, th);
    STR_Edit->move(STR_Edit->x(), th + 13);
    setPagesHeight(STR_Edit->y() + STR_Edit->height() + 42);
    STR_Edit->setText(Default);
    setPicture(STR_Image, Kind, true);
    STR_Edit->setEchoMode(Kind == 2 ? QLineEdit::Password : QLineEdit::Normal);
    // Accepted equals 1, the code set by MR_Ok; any other ending hands back Default, not what was
    // typed.
    if (exec() == QDialog::Accepted)
        Value = STR_Edit->text();
    else
        Value = Default;
}

// DlgQuery callers compare the result with 1 and 2; 2 is not QDialog::Rejected, which is 0.
void TJyDlg::MR_Ok() { done(1); }

void TJyDlg::MR_Cancel() { done(2); }

void TJyDlg::reject() { done(2); }

void TJyDlg::closeEvent(QCloseEvent *event)
{
    // The close is turned into Cancel, so a close by the system also ends exec with 2.
    event->accept();
    done(2);
}

void TJyDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placeFrame();
    // Each showing focuses the page's first control.
    QWidget *page = Pages->currentWidget();
    if (page == P_STRINGENTRY) {
        STR_Edit->setFocus();
        STR_Edit->selectAll();   // an edit box selects its text when it takes the focus
    }
    else if (page == P_Standard)
        STD_OK->setFocus();
    else if (page == P_QUERY)
        QRY_OK->setFocus();
}

bool TJyDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the edit box are inspected; Return or Enter there accepts with 1 and
    // goes no further.
    if (watched == STR_Edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            MR_Ok();
            return true;   // swallowed
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- entry routines

void DlgMessage(const QString &Text)
{
    // While a hook is set the window is never created.
    if (JyDlgHooks().message) {
        JyDlgHooks().message(Text);
        return;
    }
    // A message has an empty caption and is centred on the first visible main window, or on the
    // mouse pointer if there is none.
    JyDlg()->ShowStandard(mainForm(), 0, QString(), Text);
}

int DlgQuery(QWidget *Form, const QString &Text, const QString &Caption)
{
    if (JyDlgHooks().query)
        return JyDlgHooks().query(Text, Caption);
    return JyDlg()->ShowQuery(Form, 0, Caption, Text);
}

void DlgStringEntry(QWidget *Form, int Kind, const QString &Prompt, const QString &Caption,
                    const QString &Default, QString &Value)
{
    if (JyDlgHooks().entry) {
        // The hook starts with Default as its value; its text is used only when it returns 1, just
        // as the window uses typed text only on OK.
        QString typed = Default;
        const int result = JyDlgHooks().entry(Kind, Prompt, Caption, Default, typed);
        Value = result == 1 ? typed : Default;
        return;
    }
    JyDlg()->ShowStringEntry(Form, Kind, Caption, Prompt, Default, Value);
}
