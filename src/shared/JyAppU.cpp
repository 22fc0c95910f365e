#include "JyAppU.h"

#include "JyeButton.h"
#include "messages.h"
#include "modal.h"
#include "readfile.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <vector>

static void initJyAppResources() { Q_INIT_RESOURCE(jyshared_ui); }

namespace {

constexpr int ShortStringCapacity = 255;
const QColor clNavy(0x00, 0x00, 0x80);
const QColor clGray(0x80, 0x80, 0x80);
const QColor HeaderColour(0xAF, 0xAF, 0xCF);

// Characters 0x80-0x9F of the Windows code page that credits files are written in.
const char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QChar cp1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? QChar(Cp1252High[b - 0x80]) : QChar(b); }

// Plain text as is: UTF-8 when it is valid, else the Windows code page.
QString decodePlain(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    for (char c : bytes)
        text += cp1252(static_cast<unsigned char>(c));
    return text;
}

// Control words that stand for one character.
char16_t symbolOf(const QByteArray &word)
{
    static const struct {
        const char *word;
        char16_t ch;
    } symbols[] = {{"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022},   {"lquote", 0x2018},
                   {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
    for (const auto &s : symbols) {
        if (word == s.word)
            return s.ch;
    }
    return 0;
}

bool isRtf(const QByteArray &bytes) { return bytes.startsWith("{\\rtf"); }

// The text and paragraphs of a rich-text file; formatting, tables of fonts, colours and styles,
// pictures and other destinations are dropped.
QString rtfToText(const QByteArray &rtf)
{
    struct State {
        bool skip = false;
        int uc = 1;   // fallback characters after \u
    };
    static const char *const skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
                                          "footer", "headerl", "headerr", "footerl", "footerr", "object",
                                          "listtable", "listoverridetable", "rsidtbl", "generator",
                                          "themedata", "colorschememapping", "latentstyles", "datastore",
                                          "xmlnstbl", "mmathPr", "fldinst", "bkmkstart", "bkmkend"};
    QString out;
    std::vector<State> stack;
    State st;
    int fallback = 0;
    const auto put = [&](QChar ch) {
        if (st.skip)
            return;
        if (fallback > 0) {
            --fallback;
            return;
        }
        out += ch;
    };
    const qsizetype n = rtf.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            stack.push_back(st);
            fallback = 0;
            ++i;
        } else if (c == '}') {
            if (!stack.empty()) {
                st = stack.back();
                stack.pop_back();
            }
            fallback = 0;
            ++i;
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else if (c != '\\') {
            put(cp1252(static_cast<unsigned char>(c)));
            ++i;
        } else if (++i < n) {
            const char d = rtf[i];
            if (d == '\\' || d == '{' || d == '}') {
                put(QChar(d));
                ++i;
            } else if (d == '*') {
                st.skip = true;
                ++i;
            } else if (d == '\'') {
                bool ok = false;
                const int v = rtf.mid(i + 1, 2).toInt(&ok, 16);
                if (ok)
                    put(cp1252(static_cast<unsigned char>(v)));
                i += 3;
            } else if (d == '~') {
                put(QChar(0x00A0));
                ++i;
            } else if (d == '_') {
                put(QChar('-'));
                ++i;
            } else if (d == '\r' || d == '\n') {
                put(QChar('\n'));
                ++i;
            } else if (std::isalpha(static_cast<unsigned char>(d))) {
                qsizetype j = i;
                while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
                    ++j;
                const QByteArray word = rtf.mid(i, j - i);
                qsizetype k = j;
                if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
                    ++k;
                    while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k])))
                        ++k;
                }
                const bool hasParam = k > j;
                const int param = hasParam ? rtf.mid(j, k - j).toInt() : 0;
                if (k < n && rtf[k] == ' ')
                    ++k;
                i = k;
                if (word == "par" || word == "line" || word == "sect" || word == "page") {
                    put(QChar('\n'));
                } else if (word == "tab") {
                    put(QChar('\t'));
                } else if (word == "u" && hasParam) {
                    put(QChar(char16_t(param < 0 ? param + 65536 : param)));
                    if (!st.skip)
                        fallback = st.uc;
                } else if (word == "uc") {
                    st.uc = param;
                } else if (const char16_t sym = symbolOf(word)) {
                    put(QChar(sym));
                } else {
                    for (const char *s : skipped) {
                        if (word == s)
                            st.skip = true;
                    }
                }
            } else {
                ++i;   // other control symbols carry no text
            }
        }
    }
    // The closing paragraph mark of the last paragraph opens no new line.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString cut(const QString &s) { return s.left(ShortStringCapacity); }

QLabel *makeLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

TJyeButton *makeButton(QWidget *parent, const QString &caption, int x, int y)
{
    auto *b = new TJyeButton(parent);
    b->setGeometry(x, y, 80, 20);
    b->setCaption(caption);
    b->Colors().setRing_Off(clNavy);
    return b;
}

QFrame *makeTopLine(QWidget *parent, int x, int y, int w)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(x, y, w, 2);
    return line;
}

} // namespace

// ---------------------------------------------------------------- version record

static TJyVersionBlock &compiledBlock()
{
    static TJyVersionBlock block;
    return block;
}

TJyVersionBlock JyCompiledVersionBlock() { return compiledBlock(); }

void JySetCompiledVersion(const QString &productName, const QString &fileVersion)
{
    TJyVersionBlock &b = compiledBlock();
    b.present = true;
    b.hasTranslation = true;
    b.productName = productName;
    b.fileVersion = fileVersion;
}

TJyAppHooks &JyAppHooks()
{
    static TJyAppHooks hooks;
    return hooks;
}

TJyWebLink &JyWebLink()
{
    static TJyWebLink link = [] {
        TJyWebLink l{QStringLiteral("https://www.example.com/"), QStringLiteral("www.example.com")};
        if (qEnvironmentVariableIsSet("JY_WEB_ADDRESS"))
            l.address = qEnvironmentVariable("JY_WEB_ADDRESS");
        if (qEnvironmentVariableIsSet("JY_WEB_TEXT"))
            l.text = qEnvironmentVariable("JY_WEB_TEXT");
        return l;
    }();
    return link;
}

TJyAppRecord &JyAppRecord()
{
    static TJyAppRecord record;
    return record;
}

void ReadVersionInfo()
{
    TJyAppRecord &r = JyAppRecord();
    const QString exe = JyAppHooks().exePath ? JyAppHooks().exePath() : QCoreApplication::applicationFilePath();
    const QFileInfo fi(exe);
    r.progdir = fi.path();
    if (!r.progdir.endsWith(QLatin1Char('/')))
        r.progdir += QLatin1Char('/');
    r.progname = fi.completeBaseName();

    const TJyVersionBlock block = JyAppHooks().versionBlock ? JyAppHooks().versionBlock() : JyCompiledVersionBlock();
    if (!block.present)
        return;   // the texts stay as they were
    if (block.hasTranslation && block.productName)
        r.productname = cut(*block.productName);
    if (r.productname.isEmpty())
        r.productname = QStringLiteral("No Name!");
    if (block.hasTranslation && block.fileVersion)
        r.versiontext = cut(QStringLiteral("v") + *block.fileVersion);
    if (r.versiontext == QLatin1String("v"))
        r.versiontext = QStringLiteral("No Version!");
}

QString JyCreditsFileName()
{
    const TJyAppRecord &r = JyAppRecord();
    return r.progdir + r.progname + QStringLiteral(".crd");
}

// ---------------------------------------------------------------- the window

TJyAppBase::TJyAppBase(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    initJyAppResources();
    setWindowTitle(QStringLiteral("Splash"));
    QFont f = QApplication::font();
    f.setPixelSize(11);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(479, 275);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 479, 275);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 478, 41);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    QPalette headerPal = Panel1->palette();
    headerPal.setColor(QPalette::Window, HeaderColour);
    Panel1->setPalette(headerPal);
    Panel1->setAutoFillBackground(true);

    Image2 = new QLabel(Panel1);
    Image2->setGeometry(5, 4, 32, 32);
    Image2->setPixmap(QPixmap(QStringLiteral(":/jyshared/JY_LOGO.png")));
    AppName = new QLabel(QStringLiteral("Application Name"), Panel1);
    AppName->setGeometry(42, 2, 433, 24);
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(21);
    AppName->setFont(nameFont);
    AppVersion = makeLabel(Panel1, QStringLiteral("Version"), 44, 24);
    Label3 = makeLabel(Panel1, JyWebLink().text, 376, 26);
    // Anchored right: a longer address grows to the left instead of running off the header.
    Label3->move(std::min(376, Panel1->width() - 4 - Label3->width()), 26);
    QPalette grey = Label3->palette();
    grey.setColor(QPalette::WindowText, clGray);
    Label3->setPalette(grey);

    Image1 = new QLabel(this);
    Image1->setGeometry(0, 234, 477, 41);
    Image1->setPixmap(QPixmap(QStringLiteral(":/jyshared/JY_STRIP.png")));

    PageControl1 = new QStackedWidget(this);
    PageControl1->setGeometry(1, 42, 476, 191);

    Status = new QWidget;
    PageControl1->addWidget(Status);
    Bevel5 = makeTopLine(Status, 8, 143, 451);
    JyeButton5 = makeButton(Status, QStringLiteral("Quit"), 8, 152);
    B_Continue = makeButton(Status, QStringLiteral("Continue"), 376, 152);
    B_Credits = makeButton(Status, QStringLiteral("Credits"), 376, 114);
    JyeButton5->OnClick = [this](TJyeButton *) { JyeButton5Click(); };
    B_Continue->OnClick = [this](TJyeButton *) { B_ContinueClick(); };
    B_Credits->OnClick = [this](TJyeButton *) { B_CreditsClick(); };

    CreditTab = new QWidget;
    PageControl1->addWidget(CreditTab);
    Credits = new QTextEdit(CreditTab);
    Credits->setGeometry(0, 0, 463, 143);
    Credits->setFrameShape(QFrame::NoFrame);
    Credits->setReadOnly(true);
    Bevel3 = makeTopLine(CreditTab, 8, 143, 451);
    JyeButton4 = makeButton(CreditTab, QStringLiteral("Back"), 376, 152);
    JyeButton4->OnClick = [this](TJyeButton *) { B_CancelClick(); };

    ContinueTimer = new QTimer(this);
    ContinueTimer->setInterval(3000);
    connect(ContinueTimer, &QTimer::timeout, this, &TJyAppBase::B_ContinueClick);

    // Centred on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
    FormCreate();
}

void TJyAppBase::FormCreate()
{
    ReadVersionInfo();
    AppName->setText(JyAppRecord().productname);
    AppVersion->setText(JyAppRecord().versiontext);
    AppVersion->adjustSize();
    PageControl1->setCurrentWidget(Status);
    B_Credits->setVisible(QFileInfo::exists(JyCreditsFileName()));
}

void TJyAppBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (PageControl1->currentWidget() == Status)
        StatusShow();
}

void TJyAppBase::StatusShow()
{
    if (AutoContinue)
        ContinueTimer->start();   // a fresh 3000 ms
}

void TJyAppBase::B_ContinueClick()
{
    ContinueTimer->stop();
    done(1);
}

void TJyAppBase::JyeButton5Click()
{
    ContinueTimer->stop();
    done(2);
}

void TJyAppBase::reject() { JyeButton5Click(); }

void TJyAppBase::keyPressEvent(QKeyEvent *event)
{
    // Escape is no Quit: on the start-up splash it would end the program.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TJyAppBase::B_CreditsClick()
{
    ContinueTimer->stop();
    const QString name = JyCreditsFileName();
    // Only a regular file of a sane size is read: a FIFO would hold the splash, a huge file
    // would fill the memory.
    const jy::TReadResult in = jy::readregular(name);
    if (!in) {
        QString text = QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(name));
        if (in.status == jy::TReadResult::NotRegular || in.status == jy::TReadResult::TooLarge)
            text += QStringLiteral(": ") + in.reason;
        jy::ShowMessage(text);
        return;
    }
    const QByteArray &bytes = in.bytes;
    Credits->setPlainText(isRtf(bytes) ? rtfToText(bytes) : decodePlain(bytes));
    PageControl1->setCurrentWidget(CreditTab);
}

void TJyAppBase::B_CancelClick()
{
    PageControl1->setCurrentWidget(Status);
    StatusShow();
}

TJyApp::TJyApp(QWidget *parent) : TJyAppBase(parent)
{
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->installEventFilter(this);
}

void TJyApp::Label3Click()
{
    const QUrl url = QUrl::fromUserInput(JyWebLink().address);
    if (JyAppHooks().openUrl)
        JyAppHooks().openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

bool TJyApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Label3Click();
        return true;
    }
    return TJyAppBase::eventFilter(watched, event);
}

void ShowAbout()
{
    auto form = std::make_unique<TJyApp>();
    form->AutoContinue = false;
    jy::ShowModal(*form);
}
