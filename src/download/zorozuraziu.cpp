#include "zorozuraziu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QTextDocument>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

#include "JyAppU.h"
#include "comnumberu.h"
#include "filedialog.h"
#include "formfonts.h"
#include "messages.h"
#include "modal.h"
#include "shellopen.h"
#include "products.h"

namespace {

// The form's layout is in pixels of its client area, inside a border of 8.
constexpr int borderWidth = 8;
constexpr int clientWidth = 443, clientHeight = 272;

void paint(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QFont sized(const QFont &base, int pixels, bool bold)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel *steppanel(const QString &name, const QString &caption, int top, QWidget *parent)
{
    auto *p = new QLabel(caption, parent);
    p->setObjectName(name);
    p->setGeometry(0, top, 30, 30);
    p->setAlignment(Qt::AlignCenter);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setFont(sized(parent->font(), 19, true));
    paint(p, QColor::fromRgb(clLime));
    return p;
}

QPushButton *button(const QString &name, const QString &caption, int top, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(34, top, 159, 30);
    b->setAutoDefault(false);
    return b;
}

QLabel *label(const QString &name, const QString &caption, const QRect &r, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(r);
    return l;
}

// The widest trace line of a transfer: a read answer of 14 bytes.
const QString widestTrace = QStringLiteral(" 1B B0 03 00 00 00 00 00 00 00 00 00 00 CE");

// A fixed-pitch font for the trace, as large as lets the widest line of a
// transfer show whole beside the vertical scroll bar, whichever font is found.
void fittrace(QPlainTextEdit *memo)
{
    QFont f = memo->font();
    if (!QFontInfo(f).fixedPitch()) {
        f.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    }
    const int margin = int(std::ceil(memo->document()->documentMargin()));
    const int room = memo->width() - 2 * memo->frameWidth()
                     - memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memo) - 2 * margin - 2;
    for (int px = 11; px >= 6; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(widestTrace) <= room)
            break;
    }
    if (f != memo->font())
        memo->setFont(f);
}

// Lines no wider than room, broken after a separator where one falls in the line, else
// between characters: the whole text shows.
QStringList wrapped(const QString &text, const QFontMetrics &fm, int room)
{
    const auto fits = [&](const QString &s) { return fm.horizontalAdvance(s) <= room; };
    QStringList lines;
    QString line;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'), from);
        const qsizetype to = slash < 0 ? text.size() : slash + 1;
        const QString piece = text.mid(from, to - from);
        from = to;
        if (!line.isEmpty() && !fits(line + piece)) {
            lines << line;
            line.clear();
        }
        line += piece;
        while (!fits(line)) {
            qsizetype n = line.size() - 1;
            while (n > 1 && !fits(line.left(n)))
                --n;
            if (line[n].isLowSurrogate())   // never half a character
                n += n > 1 ? -1 : 1;
            lines << line.left(n);
            line.remove(0, n);
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QAction *item(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

} // namespace

namespace {

// The model's request as the platform's chooser takes it. Typed names that do not exist
// are taken as they are; the model reports them.
QString choosefile(const TFileDialogRequest &r, bool save, const QString &defaultExt = {})
{
    jy::TFileDialogRequest rq;
    rq.save = save;
    rq.title = r.title;
    rq.initialDir = r.initialDir;
    rq.filter = r.filter;
    rq.fileName = r.fileName;
    rq.defaultExt = defaultExt;
    rq.mustExist = false;
    return jy::GetFileName(rq).value_or(QString());
}

} // namespace

TZoRozuraziF::TZoRozuraziF(TDownloadState &state, TComNumberF &chooser, const QStringList &args, QWidget *parent)
    : QMainWindow(parent), model(state, *this), transfer(state, *this, serial), st(state), chooser(chooser)
{
    setObjectName(QStringLiteral("ZoRozuraziF"));
    setWindowTitle(QStringLiteral("ZoRozuraziF"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    central->setFixedSize(clientWidth + 2 * borderWidth, clientHeight + 2 * borderWidth);
    auto *client = new QWidget(central);
    client->setGeometry(borderWidth, borderWidth, clientWidth, clientHeight);

    Panel1 = steppanel(QStringLiteral("Panel1"), QStringLiteral("1"), 8, client);
    Selcom = button(QStringLiteral("Selcom"), QStringLiteral("Com1"), 8, client);
    Panel2 = steppanel(QStringLiteral("Panel2"), QStringLiteral("2"), 43, client);
    product = new QComboBox(client);
    product->setObjectName(QStringLiteral("product"));
    product->setGeometry(34, 48, 159, 21);
    product->setEditable(true);
    product->setInsertPolicy(QComboBox::NoInsert);
    for (const TProduct &p : products)
        product->addItem(QString::fromLatin1(p.item));
    product->setCurrentIndex(-1);
    product->setEditText(QStringLiteral("Select Product"));
    jy::OnFirstShow(product, [this] { jy::FitComboBox(product); });
    Panel3 = steppanel(QStringLiteral("Panel3"), QStringLiteral("3"), 78, client);
    SelProg = button(QStringLiteral("SelProg"), QStringLiteral("Select Firmware File"), 78, client);

    Panel5 = new QFrame(client);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setGeometry(0, 114, 193, 36);
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    paint(Panel5, Panel5->palette().color(QPalette::HighlightedText));
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("No Firmware File Selected"), {14, 4, 175, 13}, Panel5);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Date"), {16, 16, 173, 13}, Panel5);

    Panel4 = steppanel(QStringLiteral("Panel4"), QStringLiteral("4"), 158, client);
    downloadk = button(QStringLiteral("downloadk"), QStringLiteral("Send Firmware to Unit"), 158, client);
    downloadk->setEnabled(false);

    bar = new QProgressBar(client);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setGeometry(0, 193, 193, 25);
    bar->setRange(0, 120);
    bar->setValue(0);
    bar->setTextVisible(false);

    uMessage = label(QStringLiteral("uMessage"), QString(), {0, 223, 193, 25}, client);
    uMessage->setFont(sized(f, 13, true));
    paint(uMessage, QColor::fromRgb(clLime));
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Label1"), {0, 256, 73, 14}, client);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Label2"), {80, 256, 73, 14}, client);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(clientWidth - 245, 0, 245, clientHeight);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);   // one frame, one line
    fittrace(Memo1);
    Memo1->installEventFilter(this);   // a font set later is fitted again
    Memo1->hide();

    QMenuBar *MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Check1 = MainMenu1->addAction(QStringLiteral("Check"));
    Check1->setObjectName(QStringLiteral("Check1"));
    help1 = MainMenu1->addMenu(QStringLiteral("Help"));
    help1->setObjectName(QStringLiteral("help1"));
    Manuals1 = help1->addMenu(QStringLiteral("Manuals"));
    Manuals1->setObjectName(QStringLiteral("Manuals1"));
    English1 = item(Manuals1, QStringLiteral("English1"), QStringLiteral("English"));
    French1 = item(Manuals1, QStringLiteral("French1"), QStringLiteral("French"));
    All1 = item(Manuals1, QStringLiteral("All1"), QStringLiteral("All"));
    About1 = item(help1, QStringLiteral("About1"), QStringLiteral("About"));
    Tools1 = MainMenu1->addMenu(QStringLiteral("Tools"));
    Tools1->setObjectName(QStringLiteral("Tools1"));
    Upload1 = item(Tools1, QStringLiteral("Upload1"), QStringLiteral("Upload"));
    Verify1 = item(Tools1, QStringLiteral("Verify1"), QStringLiteral("Verify"));
    Verify1->setEnabled(false);
    Stop1 = item(Tools1, QStringLiteral("Stop1"), QStringLiteral("Stop"));
    stestfile1 = item(Tools1, QStringLiteral("stestfile1"), QStringLiteral("testfile"));
    Exit1 = MainMenu1->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));

    connect(Selcom, &QPushButton::clicked, this, [this] { SelcomClick(); });
    connect(downloadk, &QPushButton::clicked, this, [this] { downloadkClick(); });
    SelProg->installEventFilter(this);
    connect(Check1, &QAction::triggered, this, [this] { Check1Click(); });
    connect(English1, &QAction::triggered, this, [this] { English1Click(); });
    connect(French1, &QAction::triggered, this, [this] { French1Click(); });
    connect(All1, &QAction::triggered, this, [this] { All1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(Upload1, &QAction::triggered, this, [this] { UploadClick(); });
    connect(Verify1, &QAction::triggered, this, [this] { VerifyClick(); });
    connect(Stop1, &QAction::triggered, this, [this] { stopkClick(); });
    connect(stestfile1, &QAction::triggered, this, [this] { stestfile1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

    serial.OnLost = [this](const QString &) { portlost(); };

    FormCreate(args);

    // Connected after FormCreate: its "Select Product" text is no product change.
    lastText = product->currentText();
    connect(product, &QComboBox::editTextChanged, this, [this] { productChange(); });
    connect(product, &QComboBox::currentIndexChanged, this, [this] { productChange(); });

    transfer.startTimer();
    setFixedSize(sizeHint());
}

TZoRozuraziF::~TZoRozuraziF()
{
    transfer.stopTimer();
    serial.OnLost = nullptr;
    serial.OnRxChar = nullptr;
}

void TZoRozuraziF::FormCreate(const QStringList &args)
{
    Label4->clear();
    if (!args.isEmpty() && (args.first() == QLatin1String("d") || args.first() == QLatin1String("D")))
        Memo1->show();
    // A settings file that cannot be read or written ends the start here: the
    // window opens, but no port is opened.
    if (!model.loadSettings(0))
        return;
    int number = st.settings.comport();
    if (number == 0) {
        // No port stored: the user picks one before the window is used, once.
        chooser.Tag = 0;
        chooser.ShowModal();
        number = chooser.Tag;
        st.settings.setComport(number);
        model.saveconfig();
    }
    Selcom->setText(QStringLiteral("Com%1").arg(number));
    if (!openport(number)) {
        jy::ShowMessage(serial.LastError());
        Selcom->setText(QStringLiteral("Com?"));
    }
    st.savename.clear();
}

bool TZoRozuraziF::openport(int number)
{
    transfer.link.portready = false;
    if (!serial.Open(number))
        return false;
    transfer.link.portready = true;
    return true;
}

void TZoRozuraziF::portlost()
{
    // The device went away: a running operation ends, nothing more is sent.
    transfer.link.portready = false;
    transfer.commsfailed();
    Selcom->setText(QStringLiteral("Com?"));
}

void TZoRozuraziF::SelcomClick()
{
    // A transfer does not run on while its port is chosen again.
    if (transfer.running())
        transfer.stopkClick();
    transfer.link.portready = false;
    if (serial.IsOpen()) {
        serial.PurgeRead();
        serial.PurgeWrite();
        serial.Close();
    }
    // The chooser proposes the port in use, so that OK keeps it.
    chooser.Tag = st.settings.comport();
    chooser.ShowModal();
    const int number = chooser.Tag;
    Selcom->setText(chooser.text());
    if (!openport(number)) {
        jy::ShowMessage(QStringLiteral("Com Port Invalid"), serial.LastError());
        Selcom->setText(QStringLiteral("Com?"));
    }
    st.settings.setComport(number);
    model.saveconfig();
}

void TZoRozuraziF::productChange()
{
    // Typing and choosing both end here; each change of text or row counts once.
    const QString text = product->currentText();
    const int index = product->currentIndex();
    const int row = index >= 0 && product->itemText(index) == text ? index : -1;
    if (row == lastRow && text == lastText)
        return;
    lastRow = row;
    lastText = text;
    if (row >= 0)
        product->lineEdit()->setCursorPosition(0);   // the item's start, where its number is
    model.productChange(row);
    transfer.wake();   // the bar's new range shows the page again, as the tick sets it
}

void TZoRozuraziF::SelProgMouseDown(Qt::MouseButton button)
{
    model.SelProgMouseDown(button == Qt::RightButton);
}

bool TZoRozuraziF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::FontChange)
        fittrace(Memo1);
    // The file button acts on the press of any mouse button.
    if (watched == SelProg && event->type() == QEvent::MouseButtonPress && SelProg->isEnabled()) {
        SelProgMouseDown(static_cast<QMouseEvent *>(event)->button());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TZoRozuraziF::Check1Click() { Memo1->setVisible(Memo1->isHidden()); }

void TZoRozuraziF::All1Click()
{
    TFileDialogRequest req;
    req.title = QStringLiteral("Open");
    req.initialDir = st.settings.exedir();
    req.fileName = QStringLiteral("ZeRuvadu.pdf");
    req.filter = QStringLiteral("PDF Manuals (*.pdf)|*.pdf;*.PDF");
    const QString chosen = choosefile(req, false, QStringLiteral(".pdf"));
    if (!chosen.isEmpty())
        openfile(QFileInfo(chosen).fileName());
}

void TZoRozuraziF::openfile(const QString &name)
{
    jy::OpenFolderDocument(st.settings.exedir(), name);
}

void TZoRozuraziF::About1Click()
{
    TJyApp form;
    form.AutoContinue = false;
    jy::ShowModal(form);
}

void TZoRozuraziF::Exit1Click()
{
    transfer.stopTimer();
    close();
}

void TZoRozuraziF::FormClose() { transfer.stopTimer(); }

void TZoRozuraziF::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TZoRozuraziF::setMessageText(const QString &text) { uMessage->setText(text); }
void TZoRozuraziF::setMessageColor(TColor c) { paint(uMessage, colorOf(c)); }
void TZoRozuraziF::setLabel1(const QString &text) { Label1->setText(text); }
void TZoRozuraziF::setLabel1Color(TColor c) { paint(Label1, colorOf(c)); }
void TZoRozuraziF::setLabel2(const QString &text) { Label2->setText(text); }
void TZoRozuraziF::setLabel3(const QString &text)
{
    // The name in its place and size when it fits; else across the panel in a
    // smaller size; only a name too long for that is cut in its middle.
    QFont f = font();
    int px = f.pixelSize() > 0 ? f.pixelSize() : 11;
    QRect r(14, 4, 175, 13);
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(text) > r.width()) {
        r = QRect(3, 4, Panel5->width() - 6, 13);
        while (px > 8 && QFontMetrics(f).horizontalAdvance(text) > r.width())
            f.setPixelSize(--px);
    }
    Label3->setGeometry(r);
    Label3->setFont(f);
    const QString shown = QFontMetrics(f).elidedText(text, Qt::ElideMiddle, r.width());
    Label3->setText(shown);
    Label3->setToolTip(shown == text ? QString() : text);
}
void TZoRozuraziF::setLabel4(const QString &text) { Label4->setText(text); }
void TZoRozuraziF::setBarRange(int min, int max) { bar->setRange(min, max); }
void TZoRozuraziF::setBarPosition(int p) { bar->setValue(p); }
void TZoRozuraziF::setPanel4Color(TColor c) { paint(Panel4, colorOf(c)); }

void TZoRozuraziF::setSendEnabled(bool e)
{
    downloadk->setEnabled(e);
    Verify1->setEnabled(e);
}

void TZoRozuraziF::clearTrace() { Memo1->clear(); }
void TZoRozuraziF::traceLine(const QString &line)
{
    Memo1->appendPlainText(line);
    // The caret at the start of the newest line: the view follows the trace and
    // shows the lines from their first byte, also once a hidden trace is shown.
    Memo1->setTextCursor(QTextCursor(Memo1->document()->lastBlock()));
}

void TZoRozuraziF::showMessage(const QString &text, const QString &detail)
{
    jy::MessageBox(text, {}, boxdetail(detail));
}

QString TZoRozuraziF::boxdetail(const QString &detail) const
{
    // "folder/name: reason" as the file's name, its folder and the reason, each on
    // a line of its own no wider than this window, so that no path is wrapped.
    // Lines after the first explain a refused name: that name and its folder are what
    // the user must change, so they show whole, broken into lines of the window's width.
    const qsizetype end = detail.indexOf(QLatin1Char('\n'));
    const QString explanation = end < 0 ? QString() : detail.mid(end + 1);
    QString path = end < 0 ? detail : detail.left(end), reason;
    const qsizetype colon = path.lastIndexOf(QLatin1String(": "));
    if (colon > 0) {
        reason = path.mid(colon + 2);
        path.truncate(colon);
    }
    const QString native = QDir::fromNativeSeparators(path);
    if (!native.startsWith(QLatin1Char('/')))
        return detail;
    const QFontMetrics fm(QApplication::font("QMessageBox"));
    const int room = width() - 2 * borderWidth;
    const auto shown = [&](const QString &text) {
        return explanation.isEmpty() ? QStringList{fm.elidedText(text, Qt::ElideMiddle, room)}
                                     : wrapped(text, fm, room);
    };
    const QFileInfo fi(native);
    QStringList lines = shown(fi.fileName()) + shown(QDir::toNativeSeparators(fi.path() + QLatin1Char('/')));
    if (!reason.isEmpty())
        lines << fm.elidedText(reason, Qt::ElideRight, room);
    if (!explanation.isEmpty())
        lines << explanation;
    return lines.join(QLatin1Char('\n'));
}

QString TZoRozuraziF::openFileDialog(const TFileDialogRequest &r) { return choosefile(r, false); }
QString TZoRozuraziF::saveFileDialog(const TFileDialogRequest &r) { return choosefile(r, true); }
