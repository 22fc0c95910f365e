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

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <vector>

#include <unistd.h>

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

// Rich text as it streams past, a piece at a time: only its text and paragraphs are kept,
// at most `cap` characters of them. Formatting, tables of fonts, colours and styles,
// pictures and other destinations are dropped on the way, so a picture of any size costs
// no memory.
class TRtfText
{
public:
    explicit TRtfText(qsizetype cap) : FCap(cap) {}

    void feed(const char *data, qsizetype n)
    {
        const char *const end = data + n;
        while (data < end) {
            // The bytes after \binN are data, whatever they hold.
            if (FBin > 0) {
                const qint64 skip = std::min<qint64>(FBin, end - data);
                data += skip;
                FBin -= skip;
                continue;
            }
            // Nothing of a dropped group shows but its braces and control words.
            if (FMode == Text && quiet()) {
                while (data < end && *data != '{' && *data != '}' && *data != '\\')
                    ++data;
                if (data == end)
                    break;
            }
            if (take(*data))
                ++data;
        }
    }

    // True once the text can grow no more.
    bool full() const { return FOut.size() >= FCap; }

    QString finish()
    {
        if (FMode == Hex)
            hexdone();
        else if (FMode == Word || FMode == Param)
            worddone();
        FMode = Text;
        // Text cut at the limit does not end in half a character.
        if (FOut.size() >= FCap && !FOut.isEmpty() && FOut.back().isHighSurrogate())
            FOut.chop(1);
        // The closing paragraph mark of the last paragraph opens no new line.
        if (FOut.endsWith(QLatin1Char('\n')))
            FOut.chop(1);
        return FOut;
    }

private:
    struct State {
        bool skip = false;
        int uc = 1;   // fallback characters after \u
    };
    enum Mode { Text, Escape, Hex, Word, Param };

    // Groups nested deeper than this are dropped whole, so the nesting costs bounded memory.
    static constexpr std::size_t MaxDepth = std::size_t(1) << 20;
    // No control word that means anything is longer.
    static constexpr int MaxWord = 32;

    static bool alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)); }
    static bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

    bool quiet() const { return st.skip || FDeep > 0; }

    void put(QChar ch)
    {
        if (quiet())
            return;
        if (FFallback > 0) {
            --FFallback;
            return;
        }
        if (FOut.size() < FCap)
            FOut += ch;
    }

    // One byte; false when it ends a control word and is to be read again as text.
    bool take(char c)
    {
        switch (FMode) {
        case Text:
            if (c == '{') {
                if (FDeep > 0 || FStack.size() >= MaxDepth)
                    ++FDeep;
                else
                    FStack.push_back(st);
                FFallback = 0;
            } else if (c == '}') {
                if (FDeep > 0) {
                    --FDeep;
                } else if (!FStack.empty()) {
                    st = FStack.back();
                    FStack.pop_back();
                }
                FFallback = 0;
            } else if (c == '\\') {
                FMode = Escape;
            } else if (c != '\r' && c != '\n') {
                put(cp1252(static_cast<unsigned char>(c)));
            }
            return true;
        case Escape:
            FMode = Text;
            if (c == '\\' || c == '{' || c == '}') {
                put(QChar(c));
            } else if (c == '*') {
                if (FDeep == 0)
                    st.skip = true;
            } else if (c == '\'') {
                FHex.clear();
                FMode = Hex;
            } else if (c == '~') {
                put(QChar(0x00A0));
            } else if (c == '_') {
                put(QChar('-'));
            } else if (c == '\r' || c == '\n') {
                put(QChar('\n'));
            } else if (alpha(c)) {
                FWord.clear();
                FWordLength = 0;
                FHasParam = FNegative = false;
                FMagnitude = 0;
                FMode = Word;
                addletter(c);
            }
            // other control symbols carry no text
            return true;
        case Hex:
            // The two characters after \' are taken whatever they are.
            FHex += c;
            if (FHex.size() == 2) {
                hexdone();
                FMode = Text;
            }
            return true;
        case Word:
            if (alpha(c)) {
                addletter(c);
                return true;
            }
            if (c == '-' || digit(c)) {
                FHasParam = true;
                FNegative = c == '-';
                FMagnitude = FNegative ? 0 : c - '0';
                FMode = Param;
                return true;
            }
            break;
        case Param:
            if (digit(c)) {
                // Beyond the range of an int the parameter reads as 0; stop counting there.
                if (FMagnitude <= Beyond)
                    FMagnitude = FMagnitude * 10 + (c - '0');
                return true;
            }
            break;
        }
        // The control word ends here; one blank after it belongs to it.
        FMode = Text;
        worddone();
        return c == ' ';
    }

    void addletter(char c)
    {
        if (++FWordLength <= MaxWord)
            FWord += c;
    }

    void hexdone()
    {
        bool ok = false;
        const int v = FHex.toInt(&ok, 16);
        if (ok)
            put(cp1252(static_cast<unsigned char>(v)));
    }

    int param() const
    {
        const qint64 limit = FNegative ? Beyond : Beyond - 1;
        if (FMagnitude > limit)
            return 0;
        return int(FNegative ? -FMagnitude : FMagnitude);
    }

    void worddone()
    {
        if (FWordLength > MaxWord)
            return;   // no word we know
        const QByteArray &word = FWord;
        if (word == "par" || word == "line" || word == "sect" || word == "page") {
            put(QChar('\n'));
        } else if (word == "tab") {
            put(QChar('\t'));
        } else if (word == "u" && FHasParam) {
            const int p = param();
            put(QChar(char16_t(p < 0 ? p + 65536 : p)));
            if (!quiet())
                FFallback = st.uc;
        } else if (word == "bin") {
            // Binary data follows, which no brace or backslash in it ends.
            if (FHasParam && param() > 0)
                FBin = param();
        } else if (word == "uc") {
            if (FDeep == 0)
                st.uc = param();
        } else if (const char16_t sym = symbolOf(word)) {
            put(QChar(sym));
        } else if (FDeep == 0) {
            static const char *const skipped[] = {
                "fonttbl",   "colortbl",  "stylesheet", "info",       "pict",         "header",
                "footer",    "headerl",   "headerr",    "footerl",    "footerr",      "object",
                "listtable", "listoverridetable",       "rsidtbl",    "generator",    "themedata",
                "colorschememapping",     "latentstyles", "datastore", "xmlnstbl",    "mmathPr",
                "fldinst",   "bkmkstart", "bkmkend"};
            for (const char *s : skipped) {
                if (word == s)
                    st.skip = true;
            }
        }
    }

    static constexpr qint64 Beyond = qint64(1) << 31;

    const qsizetype FCap;
    QString FOut;
    std::vector<State> FStack;
    State st;
    std::size_t FDeep = 0;   // groups open beyond MaxDepth
    int FFallback = 0;
    Mode FMode = Text;
    QByteArray FHex;
    QByteArray FWord;
    int FWordLength = 0;
    bool FHasParam = false, FNegative = false;
    qint64 FMagnitude = 0;
    qint64 FBin = 0;   // data bytes of \bin still to come
};

// Credits come with the program, and rich text with a picture in it runs to tens of MB of
// picture data, of which only the text is kept. Beyond the limit a file is refused unread.
constexpr qint64 CreditsFileLimit = qint64(64) << 20;
constexpr qsizetype CreditsTextLimit = qsizetype(1) << 20;

// Fills the buffer, short only at the end of the file; -1 with errno on a failed read.
qsizetype readpiece(int fd, char *buf, qsizetype size)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, std::size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    return got;
}

// A text cut short may end inside a character of UTF-8: it ends before that character.
void dropcutcharacter(QByteArray &bytes)
{
    qsizetype lead = bytes.size() - 1;
    while (lead >= 0 && bytes.size() - lead < 4 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return;
    const unsigned char b = static_cast<unsigned char>(bytes[lead]);
    const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (bytes.size() - lead < length)
        bytes.truncate(lead);
}

struct TCredits {
    jy::TFileStatus status;
    QString text;
};

// The credits file read a piece at a time: rich text through TRtfText, plain text up to
// the text limit.
TCredits readcredits(const QString &name)
{
    const jy::TOpenResult in = jy::openregular(name);
    if (!in)
        return {static_cast<const jy::TFileStatus &>(in), {}};
    if (in.size > CreditsFileLimit)
        return {jy::toolargestatus(in.size, CreditsFileLimit), {}};
    const auto failed = [] { return TCredits{{jy::TFileStatus::Failed, errno, {}}, {}}; };
    std::vector<char> buf(std::size_t(1) << 16);
    qint64 left = CreditsFileLimit;   // also when the file grows while it is read
    qsizetype n = readpiece(in.fd, buf.data(), qsizetype(buf.size()));
    if (n < 0)
        return failed();
    const bool rich = QByteArrayView(buf.data(), n).startsWith("{\\rtf");
    TRtfText rtf(CreditsTextLimit);
    QByteArray plain;
    bool cutshort = false;
    while (n > 0) {
        if (rich) {
            rtf.feed(buf.data(), n);
            if (rtf.full())
                break;
        } else {
            const qsizetype room = CreditsTextLimit - plain.size();
            plain.append(buf.data(), std::min(n, room));
            if (n > room) {
                cutshort = true;
                break;
            }
        }
        left -= n;
        n = readpiece(in.fd, buf.data(), qsizetype(std::min<qint64>(left, qint64(buf.size()))));
        if (n < 0)
            return failed();
    }
    if (rich)
        return {{}, rtf.finish()};
    if (cutshort)
        dropcutcharacter(plain);
    return {{}, decodePlain(plain)};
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
    // Only a regular file is read, a piece at a time: a FIFO would hold the splash, and
    // what is kept of a large one stays small.
    const TCredits in = readcredits(name);
    if (in.status.status != jy::TFileStatus::Ok) {
        QString text = QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(name));
        if (in.status.status == jy::TFileStatus::NotRegular || in.status.status == jy::TFileStatus::TooLarge)
            text += QStringLiteral(": ") + in.status.reason;
        jy::ShowMessage(text);
        return;
    }
    Credits->setPlainText(in.text);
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
