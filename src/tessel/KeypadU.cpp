/*
 * An on-screen timecode keypad: FormShow places the window at the mouse, refills the masked entry
 * from lasttc and puts the cursor back at curpos. curpos is shared state. Every button steers from
 * it and writes it back, and the entry's filter saves it when the focus goes to another control.
 * Digit keys write and step on, skipping colons, while +, - and NEG go through the timecode
 * library's frame arithmetic under standard. OK checks the ranges, then either keeps the timecode
 * or puts the cursor on the first bad place.
 */
#include "KeypadU.h"

#include "JyeServer.h"
#include "JyeTCode.h"
#include "formfonts.h"

#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

constexpr int border = 4;
const QString zerotc = QStringLiteral("00:00:00:00");
constexpr int tclength = 11;
// The eight places that hold digits; 2, 5 and 8 are the colons.
constexpr int digitpositions[] = {0, 1, 3, 4, 6, 7, 9, 10};

using ShortString = std::array<std::uint8_t, 256>;

// Length-prefixed buffer for the timecode library: byte 0 holds the length, and at most 255
// Latin-1 bytes follow, so longer text is cut.
ShortString toshort(const QString &text)
{
    ShortString s{};
    const QByteArray b = text.toLatin1().left(255);
    s[0] = std::uint8_t(b.size());
    std::copy(b.begin(), b.end(), s.begin() + 1);
    return s;
}

QString fromshort(const ShortString &s)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(s.data() + 1), s[0]);
}

bool isdigitpos(int p) { return p >= 0 && p < tclength && p != 2 && p != 5 && p != 8; }

// The digit a key writes: the cursor may be -1, on a colon or at the end.
int nearestdigit(int p)
{
    if (p < 0)
        return 0;
    if (p >= tclength)
        return tclength - 1;
    // A colon sends the key to the digit on its right: cursor 5 writes place 6, cursor 11 writes
    // place 10, and cursor -1 writes place 0.
    return isdigitpos(p) ? p : p + 1;
}

// The stock Abort glyph: a red cross (the disabled look is drawn by the style).
QIcon abortglyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xC0, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(3, 3, 12, 12);
    p.drawLine(12, 3, 3, 12);
    return QIcon(pm);
}

QFont pixelfont(const QFont &base, int px)
{
    QFont f = base;
    f.setPixelSize(px);
    return f;
}

} // namespace

TKeypadF::TKeypadF(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KeypadF"));
    setWindowTitle(QStringLiteral("Keypad"));

    // Each control is shifted by border, and px 0 keeps the dialog's own font. Without
    // auto-default, a button that last had the focus never takes Return.
    auto button = [this](QPushButton *&b, const char *name, const QString &caption, int left, int top, int w,
                         int h, int px) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left + border, top + border, w, h);
        if (px)
            b->setFont(pixelfont(font(), px));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::ClickFocus); // no tab stop, but a click takes the focus
    };
    button(kleft, "kleft", QStringLiteral("<"), 0, 0, 33, 33, 24);
    button(Kright, "Kright", QStringLiteral(">"), 156, 0, 33, 33, 24);
    button(tcdec, "tcdec", QStringLiteral("-"), 0, 40, 33, 33, 24);
    button(KReset, "KReset", QStringLiteral("RESET"), 36, 40, 59, 33, 16);
    button(knegate, "knegate", QStringLiteral("NEG"), 96, 40, 59, 33, 16);
    button(tcinc, "tcinc", QStringLiteral("+"), 156, 40, 33, 33, 24);

    Entry = new QLineEdit(this);
    Entry->setObjectName(QStringLiteral("Entry"));
    Entry->setGeometry(38 + border, 2 + border, 111, 32);
    const int inner = 111 - 2 * (style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 3); // frame, margin, cursor
    // Its 19-pixel face, fitted, and the glyph drawn at the first showing: creating the
    // window stays cheap.
    jy::OnFirstShow(this, [this, inner] {
        Entry->setFont(jy::FitFont(pixelfont(font(), 19), {zerotc}, inner));
        BitBtn1->setIcon(abortglyph());
    });
    Entry->setTextMargins(0, 0, 0, 0);
    // Every place must be a digit; an unfilled place shows as '_' in displayText, which kokClick
    // refuses.
    Entry->setInputMask(QStringLiteral("99:99:99:99;_"));
    Entry->setMaxLength(tclength);
    Entry->setText(zerotc);
    Entry->installEventFilter(this);

    QPushButton **digits[] = {&k0, &k1, &k2, &k3, &k4, &k5, &k6, &k7, &k8, &k9};
    for (int d = 0; d <= 9; ++d) {
        // Calculator layout: 7 8 9 on row 0, 1 2 3 on row 2, and 0 in the middle of row 3. For
        // example, 5 gives row 1, column 1, at 68, 120 before the border.
        const int row = d == 0 ? 3 : 2 - (d - 1) / 3;
        const int col = d == 0 ? 1 : (d - 1) % 3;
        const QByteArray name = "k" + QByteArray::number(d);
        QPushButton *&b = *digits[d];
        button(b, name.constData(), QString::number(d), col == 0 ? 0 : col == 1 ? 68 : 132, 80 + row * 40, 57, 35,
               19);
        // k0Click reads the digit back from this property, so one handler serves all ten keys.
        b->setProperty("Tag", d);
        connect(b, &QPushButton::clicked, this, [this, b] { k0Click(b); });
    }

    button(BitBtn1, "BitBtn1", QStringLiteral("Abort"), 0, 200, 57, 35, 0);
    button(kok, "kok", QStringLiteral("OK"), 132, 200, 57, 35, 19);
    kok->setFocusPolicy(Qt::StrongFocus);

    setFixedSize(189 + 2 * border, 235 + 2 * border);
    setTabOrder(Entry, kok);

    connect(kleft, &QPushButton::clicked, this, &TKeypadF::kleftClick);
    connect(Kright, &QPushButton::clicked, this, &TKeypadF::KrightClick);
    connect(tcdec, &QPushButton::clicked, this, &TKeypadF::tcdecClick);
    connect(KReset, &QPushButton::clicked, this, &TKeypadF::KResetClick);
    connect(knegate, &QPushButton::clicked, this, &TKeypadF::knegateClick);
    connect(tcinc, &QPushButton::clicked, this, &TKeypadF::tcincClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TKeypadF::BitBtn1Click);
    connect(kok, &QPushButton::clicked, this, &TKeypadF::kokClick);

    FormCreate();
}

void TKeypadF::FormCreate() { lasttc = zerotc; }

QString TKeypadF::entrytext() const { return Entry->displayText(); }

// The entry's cursor, kept inside the text.
void TKeypadF::setcursor(int pos) { Entry->setCursorPosition(std::clamp(pos, 0, tclength)); }

void TKeypadF::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

// A dialog hands its focus widget a first focus-in as if reached by Tab,
// which puts a masked entry's cursor on its first place; the remembered
// cursor goes back once that is over.
void TKeypadF::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (visible)
        setcursor(curpos);
}

void TKeypadF::FormShow()
{
    // At the mouse pointer, pulled back inside the desktop.
    const QPoint mouse = QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(mouse);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint at = mouse;
    if (screen) {
        const QRect desk = screen->virtualGeometry();
        const QSize own = frameGeometry().size();
        if (at.y() + own.height() > desk.bottom() + 1)
            at.setY(desk.top() + desk.height() - own.height() - 50);
        if (at.x() + own.width() > desk.right() + 1)
            at.setX(desk.left() + desk.width() - own.width());
    }
    move(at);

    Entry->setFocus();
    QString t = zerotc;
    // Only digit places come from lasttc, so its colons never matter, and a short lasttc leaves
    // zeros in the places it lacks.
    for (int p : digitpositions)
        if (p < lasttc.size())
            t[p] = lasttc[p];
    Entry->setText(t);
    setcursor(curpos);
}

void TKeypadF::KResetClick()
{
    Entry->setText(zerotc);
    Entry->setFocus();
    setcursor(0);
    curpos = Entry->cursorPosition();
}

void TKeypadF::kleftClick()
{
    const int p = curpos;
    // Skips the colons: 3, 6 and 9 go to 1, 4 and 7, and 0 stays. The -1 left by an accepted OK
    // becomes -2, which is clamped to 0.
    const int to = p == 0 ? 0 : (p == 3 || p == 6 || p == 9) ? p - 2 : p - 1;
    Entry->setFocus();
    setcursor(to);
    curpos = Entry->cursorPosition();
}

void TKeypadF::KrightClick()
{
    const int p = curpos;
    // 1, 4 and 7 go to 3, 6 and 9, and 10 stays, so the cursor never rests after the last digit;
    // -1 goes to 0.
    const int to = (p == 1 || p == 4 || p == 7) ? p + 2 : p == 10 ? 10 : p + 1;
    Entry->setFocus();
    setcursor(to);
    curpos = Entry->cursorPosition();
}

void TKeypadF::k0Click(QPushButton *Sender)
{
    const int digit = Sender ? Sender->property("Tag").toInt() : 0;
    const int at = nearestdigit(curpos);
    QString t = entrytext();
    if (t.size() < tclength)
        return; // the mask keeps all 11 places; nothing to write into otherwise
    t[at] = QLatin1Char(char('0' + std::clamp(digit, 0, 9)));
    Entry->setText(t);
    // KrightClick steps from curpos, so the written place is stored first. With curpos 2 and key
    // 7, '7' lands at 3 and the cursor moves to 4. At place 10 it stays, and the next key
    // overwrites that digit.
    curpos = at;
    KrightClick();
}

void TKeypadF::EntryExit() { curpos = Entry->cursorPosition(); }

void TKeypadF::EntryKeyPress(char &Key)
{
    if (Key == '\r') {
        Key = 0;
        kokClick();
    } else if (Key == '\x1b') {
        Key = 0;
        // Escape only hides; neither done() nor lasttc is touched.
        hide();
    }
}

bool TKeypadF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Entry) {
        if (event->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(event);
            // Keys with Ctrl, Alt or Meta pass on; Shift and the keypad flag are allowed, so the
            // numeric pad's Enter counts as Return.
            if (k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
                return QDialog::eventFilter(watched, event);
            char key = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ? '\r'
                       : k->key() == Qt::Key_Escape                              ? '\x1b'
                                                                                 : ' ';
            // ' ' marks every other key, which reaches the entry and its mask as usual.
            if (key != ' ') {
                EntryKeyPress(key);
                // A handled key is eaten, so neither the entry nor the dialog acts on it a second
                // time.
                if (key == 0)
                    return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the entry for another control of the window; a window
            // that goes inactive or hides keeps the remembered cursor.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                EntryExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TKeypadF::kokClick()
{
    const QString t = entrytext();
    auto code = [&t](int p) { return p < t.size() ? t[p].unicode() : 0; };
    // Tens digits out of range, leftmost winning: frames above 2, seconds and
    // minutes above 5, hours above 23. A place without a digit (a blank left
    // in the entry) is refused as well.
    int bad = tclength;
    if (code(9) > '2')
        bad = 9;
    if (code(6) > '5')
        bad = 6;
    if (code(3) > '5')
        bad = 3;
    if (code(0) > '2')
        bad = 0;
    if (code(0) == '2' && code(1) > '3')
        bad = 1;
    // Example "24:61:00:00": place 3 holds '6' and sets bad to 3, then hours 24 set it to 1. The
    // loop then checks only place 0, which is a digit, so the cursor lands on 1.
    for (int p : digitpositions)
        if (p < bad && (code(p) < '0' || code(p) > '9'))
            bad = p;
    // -1 marks success. Any other value is the refused place, where the cursor goes while the
    // window stays open.
    curpos = bad < tclength ? bad : -1;
    if (curpos >= 0) {
        Entry->setFocus();
        setcursor(curpos);
        return;
    }

    for (int p : digitpositions)
        lasttc[p] = t[p];
    if (mcncmd != 0) {
        ZeRuvadu_McnCommandWithTC(mcnparam, mcncmd, t.toLatin1().constData());
        // Cleared before hiding, so the next OK closes with 1 unless a new command has been set.
        mcncmd = 0;
        hide();
    } else {
        done(1);
    }
}

void TKeypadF::BitBtn1Click()
{
    if (mcncmd != 0)
        hide(); // the command stays pending
    else
        done(3);
}

void TKeypadF::tcdecClick()
{
    ShortString s = toshort(entrytext());
    // The library reads and writes the same buffer, and standard picks the frame rate.
    dectcstr(s.data(), s.data(), standard);
    Entry->setText(fromshort(s));
    setcursor(curpos);
}

void TKeypadF::tcincClick()
{
    ShortString s = toshort(entrytext());
    inctcstr(s.data(), s.data(), standard);
    Entry->setText(fromshort(s));
    setcursor(curpos);
}

void TKeypadF::knegateClick()
{
    ShortString s = toshort(entrytext());
    const std::int32_t f = str2frms(s.data(), standard);
    // Frame count f of the entry, then 0 - f in the library's arithmetic plus one frame; that
    // count is written as a timecode and stepped down one frame by dectcstr.
    const std::int32_t g = subfrms(0, f, standard) + 1;
    frms2str(s.data(), g, standard);
    dectcstr(s.data(), s.data(), standard);
    Entry->setText(fromshort(s));
    setcursor(curpos);
}
