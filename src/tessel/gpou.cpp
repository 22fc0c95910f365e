#include "gpou.h"

#include "modal.h"

#include "JyeButton.h"
#include "downloadu.h"
#include "formfonts.h"
#include "messages.h"
#include "modal.h"
#include "timecode.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

enum Mode { GPO = 1, Cues = 2, Loops = 3 };

constexpr int rowheight = 24;
constexpr int gridtop = 16;
constexpr int clientheight = 310;
constexpr int editboxtop = 256;
constexpr int designclipwidth = 22;
const QString zerotc = QStringLiteral("00:00:00:00");
const QString widestclip = QStringLiteral("65535");

// Grid height for a number of rows: each row and its line, plus the frame.
int gridheight(int rows) { return (rowheight + 1) * rows + 3; }

// Device link items of the three tables (machine-control block list).
int downloaditem(int mode) { return mode == GPO ? 7 : mode == Cues ? 5 : 6; }

// The form's small sans-serif face.
QFont sansserif()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    return f;
}

// The timecode box shows a cell's 11 characters as they are, also the characters past
// "9" of bytes that are no packed BCD; what the user types into a digit place is a digit.
// Acceptable once no digit place is blank.
class TTimecodeValidator : public QValidator
{
public:
    using QValidator::QValidator;
    QString loaded; // the text the box was given

    State validate(QString &input, int &) const override
    {
        bool blank = false;
        for (int i = 0; i < timecodelength && i < input.size(); ++i) {
            if (i % 3 == 2)
                continue; // the colons of the mask
            const QChar c = input[i];
            if (c == QLatin1Char('_'))
                blank = true;
            else if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && (i >= loaded.size() || c != loaded[i]))
                return Invalid;
        }
        return blank ? Intermediate : Acceptable;
    }
};

// Width a grid column needs to show a text whole: the text, the item's margins on both
// sides and the grid line.
int columnfor(const QFont &font, const QString &text)
{
    const int margin = 3;
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2 * margin + 2;
}

} // namespace

// Room for a cell's text in a column: the grid line takes a pixel of the column, the
// item's margins three on each side; a text wider than that is drawn cut with "…".
int textroom(int columnwidth) { return columnwidth - 1 - 2 * 3; }

namespace {

// The font fitted so that the texts show whole as the grid draws them: at fractional
// widths, which whole-pixel measuring rounds to the nearest pixel, so up to half a
// pixel more than the room it was fitted to.
QFont fitwhole(const QFont &font, const QStringList &texts, int room)
{
    auto drawn = [&texts](const QFont &f) {
        const QFontMetricsF fm(f);
        qreal w = 0;
        for (const QString &t : texts)
            w = std::max(w, fm.horizontalAdvance(t));
        return w;
    };
    const QFont f = jy::FitFont(font, texts, room);
    return drawn(f) <= room ? f : jy::FitFont(font, texts, room - 1);
}

} // namespace

// --- grid -------------------------------------------------------------------------

TStringGrid::TStringGrid(QWidget *parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(rowheight + 1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    jy::OnFirstShow(this, [this] {
        shown = true;
        for (int r = 0; r < rowCount(); ++r)
            for (int c = 0; c < columnCount(); ++c)
                if (QTableWidgetItem *i = item(r, c))
                    fitcell(i, c);
    });
}

// A text that the column cuts would leave "GPO-10" and "GPO-11", or clip 322 and 32, alike.
void TStringGrid::fitcell(QTableWidgetItem *i, int col)
{
    i->setFont(fitwhole(font(), {i->text()}, textroom(columnWidth(col))));
}

void TStringGrid::setRowCount(int rows)
{
    const int row = Row();
    QTableWidget::setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (!item(r, c))
                setItem(r, c, new QTableWidgetItem);
    setRow(std::min(row, rows - 1));
}

void TStringGrid::setColCount(int cols)
{
    const int row = Row();
    setColumnCount(cols);
    setRowCount(rowCount());
    setRow(row);
}

QString TStringGrid::Cells(int col, int row) const
{
    const QTableWidgetItem *i = item(row, col);
    return i ? i->text() : QString();
}

void TStringGrid::setCells(int col, int row, const QString &text)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return;
    QTableWidgetItem *i = item(row, col);
    if (!i)
        setItem(row, col, i = new QTableWidgetItem);
    i->setText(text);
    if (shown)
        fitcell(i, col);
    // Header row and name column look fixed and are never selected.
    if (row == 0 || col == 0) {
        i->setFlags(Qt::ItemIsEnabled);
        i->setBackground(palette().button());
    }
}

int TStringGrid::Row() const
{
    const int r = currentRow();
    return r >= 1 ? r : 1;
}

void TStringGrid::setRow(int row)
{
    if (row >= 1 && row < rowCount())
        setCurrentCell(row, 1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TStringGrid::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(int(event->position().y()));
    // The header row is fixed and the space below the rows is no row: neither moves the selection.
    if (row >= 1) {
        QTableWidget::mousePressEvent(event);
        if (event->button() == Qt::LeftButton)
            setRow(row);
    } else {
        setFocus(Qt::MouseFocusReason);
    }
    if (OnMouseDown)
        OnMouseDown(this, row);
}

void TStringGrid::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter)
        QTableWidget::keyPressEvent(event);
    if (Row() != currentRow())
        setRow(Row());
    const QString text = enter ? QStringLiteral("\r") : event->text();
    if (!text.isEmpty() && OnKeyPress)
        OnKeyPress(this, text[0]);
}

// --- edit boxes -------------------------------------------------------------------

void TFormEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (OnEnter)
        OnEnter();
}

void TFormEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (OnKeyPress)
            OnKeyPress(QLatin1Char('\r'));
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (!event->text().isEmpty() && OnKeyPress)
        OnKeyPress(event->text()[0]);
}

// --- window -----------------------------------------------------------------------

TGPOF::TGPOF(TesselState &state, QWidget *parent)
    : QWidget(parent, Qt::Window), st(state)
{
    setObjectName(QStringLiteral("GPOF"));
    setWindowTitle(QStringLiteral("GPO Setup"));
    setFont(sansserif());
    move(328, 153);

    MainMenu1 = new QMenuBar(this);
    FileMenu = MainMenu1->addMenu(QStringLiteral("File"));
    Open1 = FileMenu->addAction(QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                                [this] { Open1Click(); });
    Save1 = FileMenu->addAction(QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this,
                                [this] { Save1Click(); });
    SaveAs1 = FileMenu->addAction(QStringLiteral("Save As"), QKeySequence(Qt::CTRL | Qt::Key_A), this,
                                  [this] { SaveAs1Click(); });
    ConnectMenu = MainMenu1->addMenu(QStringLiteral("Connect"));
    Download1 = ConnectMenu->addAction(QStringLiteral("Download"), this, [this] { Download1Click(); });
    connect(ConnectMenu, &QMenu::aboutToShow, this, [this] { offerdownload(); });

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setMenuBar(MainMenu1);

    // Keeps an open window in line with a table that changes elsewhere.
    FWatch = new QTimer(this);
    FWatch->setInterval(500);
    connect(FWatch, &QTimer::timeout, this, [this] { sync(); });
}

TGPOF::~TGPOF() = default;

void TGPOF::setVisible(bool visible)
{
    // The grids and the edit box are made at the first showing: four tables cost the
    // start-up more than every other hidden window together.
    if (visible)
        build();
    QWidget::setVisible(visible);
}

void TGPOF::build()
{
    if (client)
        return;
    client = new QWidget(this);
    static_cast<QVBoxLayout *>(QWidget::layout())->addWidget(client);

    for (int k = 0; k < 4; ++k) {
        labels[k] = new QLabel(client);
        labels[k]->setObjectName(QStringLiteral("Label%1").arg(k + 1));
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(15);
        f.setBold(true);
        labels[k]->setFont(f);
        labels[k]->setGeometry(0, 0, 0, 0);   // sized when shown (centre), not at creation
        grids[k] = new TStringGrid(client);
        grids[k]->setObjectName(QStringLiteral("Grid%1").arg(k + 1));
        grids[k]->Tag = k + 1;
        grids[k]->setFont(sansserif());
        // Smaller at the first showing where the face is too wide for a full timecode in its column.
        jy::OnFirstShow(grids[k], [g = grids[k]] { g->setFont(fitwhole(g->font(), {zerotc}, textroom(60))); });
        grids[k]->move(4, gridtop);
        grids[k]->OnMouseDown = [this](TStringGrid *g, int row) { Grid1MouseDown(g, row); };
        grids[k]->OnKeyPress = [this](TStringGrid *g, QChar key) { Grid1KeyPress(g, key); };
    }

    editbox = new QGroupBox(QStringLiteral("Edit"), client);
    editbox->setObjectName(QStringLiteral("editbox"));
    editbox->setGeometry(4, 256, 341, 48);
    tcedit = new TFormEdit(editbox);
    tcedit->setObjectName(QStringLiteral("tcedit"));
    tcedit->setInputMask(QStringLiteral("XX:XX:XX:XX;_"));
    tcvalidator = new TTimecodeValidator(tcedit);
    static_cast<TTimecodeValidator *>(tcvalidator)->loaded = zerotc;
    tcedit->setValidator(tcvalidator);
    tcedit->setMaxLength(11);
    tcedit->setText(zerotc);
    tcedit->setGeometry(4, 16, 73, 21);
    tcedit->setEnabled(false);
    tcedit->OnEnter = [this] { tceditEnter(); };
    tcedit->OnKeyPress = [this](QChar key) { tceditKeyPress(key); };
    ClipEdit = new TFormEdit(QStringLiteral("0"), editbox);
    ClipEdit->setObjectName(QStringLiteral("ClipEdit"));
    ClipEdit->setGeometry(80, 16, 28, 21);
    ClipEdit->OnKeyPress = [this](QChar key) { ClipEditKeyPress(key); };
    auto button = [this](const QString &name, const QString &caption, int left, void (TGPOF::*click)()) {
        auto *b = new TJyeButton(editbox);
        b->setObjectName(name);
        b->setCaption(caption);
        b->setFont(sansserif());
        b->setFontColor(Qt::black);
        b->setGeometry(left, 13, 49, 25);
        b->OnClick = [this, click](TJyeButton *) { (this->*click)(); };
        return b;
    };
    savekey = button(QStringLiteral("savekey"), QStringLiteral("Save"), 112, &TGPOF::savekeyClick);
    savekey->setEnabled(false);
    Cancel1 = button(QStringLiteral("Cancel1"), QStringLiteral("Cancel"), 168, &TGPOF::Cancel1Click);
    Cancel1->setEnabled(false); // never enabled: only Save ends an edit by the user
    Rstall = button(QStringLiteral("Rstall"), QStringLiteral("Reset All"), 224, &TGPOF::RstallClick);
    one2all = button(QStringLiteral("one2all"), QStringLiteral("1 to All"), 280, &TGPOF::one2allClick);
    setTabOrder(tcedit, ClipEdit);
    setTabOrder(ClipEdit, savekey);
    setTabOrder(savekey, Cancel1);
    setTabOrder(Cancel1, Rstall);
    setTabOrder(Rstall, one2all);

    setgpo(); // FormCreate
    currow = 1;
}

// --- modes ------------------------------------------------------------------------

int TGPOF::entries(int mode)
{
    return mode == GPO ? int(TMachineKbd::gpocount) : mode == Cues ? int(TMachineKbd::cuecount)
                                                                   : int(TMachineKbd::loopcount);
}

TGPOF::Cell TGPOF::place(int mode, int i)
{
    switch (mode) {
    case GPO: return i < 8 ? Cell{0, i + 1} : Cell{1, i - 7};
    case Cues: return {i / 8, i % 8 + 1};
    default: return {i / 4, 2 * (i % 4) + 1};
    }
}

std::vector<std::uint8_t> TGPOF::table(int mode) const
{
    std::size_t start = TMachineKbd::gposOffset, size = TMachineKbd::gpocount * TMachineKbd::gpoSize;
    if (mode == Cues) {
        start = TMachineKbd::cuesOffset;
        size = TMachineKbd::cuecount * TMachineKbd::cueSize;
    } else if (mode == Loops) {
        start = TMachineKbd::loopsOffset;
        size = TMachineKbd::loopcount * TMachineKbd::loopSize;
    }
    const auto &b = st.machinekbd.bytes;
    return {b.begin() + std::ptrdiff_t(start), b.begin() + std::ptrdiff_t(start + size)};
}

void TGPOF::centre(int k)
{
    // Measured only while shown: every showing lays its mode out again.
    if (!isVisible())
        return;
    QLabel *l = labels[k];
    l->adjustSize();
    l->move(grids[k]->x() + (grids[k]->width() - l->width()) / 2, 0);
}

void TGPOF::setgpo()
{
    setWindowTitle(QStringLiteral("GPO Setup"));
    lastentry = 11;
    Grid3->hide();
    Grid4->hide();
    Label3->hide();
    Label4->hide();
    ClipEdit->hide();
    Grid1->show();
    Grid2->show();
    Label1->show();
    Label2->show();
    const char *const heads[2] = {"Timecode", "Before In"};
    const int rows[2] = {9, 5};
    const char *const texts[2] = {"Absolute", "Relative to Rec In"};
    for (int k = 0; k < 2; ++k) {
        TStringGrid *g = grids[k];
        g->setColCount(2);
        g->setRowCount(rows[k]);
        g->setColumnWidth(0, 40);
        g->setColumnWidth(1, 60);
        g->setGeometry(k == 0 ? 4 : Grid1->width() + 14, gridstop(), 105, gridheight(rows[k]));
        g->setCells(0, 0, QStringLiteral("Output"));
        g->setCells(1, 0, QLatin1String(heads[k]));
        for (int r = 1; r < rows[k]; ++r)
            g->setCells(0, r, QStringLiteral("GPO-%1").arg(8 * k + r));
        labels[k]->setText(QLatin1String(texts[k]));
        centre(k);
    }
    placeeditbox();
    client->setFixedSize(editbox->width() + 8, std::max(clientheight, editbox->geometry().bottom() + 7));
    adjustSize();
}

void TGPOF::layout(int mode, const QString &caption, int last)
{
    setWindowTitle(caption);
    lastentry = last;
    // The widest clip number and the header show whole, in whatever face the grid has.
    const int w = ClipEdit->isVisibleTo(this)
                      ? std::max({designclipwidth, columnfor(Grid1->font(), widestclip),
                                  columnfor(Grid1->font(), QStringLiteral("Clip"))})
                      : 0;
    int left = 4;
    for (int k = 0; k < 4; ++k) {
        TStringGrid *g = grids[k];
        g->show();
        labels[k]->show();
        g->setColCount(3);
        g->setRowCount(9);
        g->setColumnWidth(0, 40);
        g->setColumnWidth(1, 60);
        g->setColumnWidth(2, w);
        g->setGeometry(left, gridstop(), 106 + w, gridheight(9));
        left += g->width() + 10;
        g->setCells(0, 0, QLatin1String(mode == Cues ? "Locate" : "Loop"));
        g->setCells(1, 0, QStringLiteral("Timecode"));
        g->setCells(2, 0, QStringLiteral("Clip"));
        for (int r = 1; r <= 8; ++r)
            g->setCells(0, r,
                        mode == Cues ? QStringLiteral("Cue %1").arg(8 * k + r)
                                     : QStringLiteral("%1 %2").arg(4 * k + (r + 1) / 2).arg(QLatin1String(r % 2 ? "In" : "Out")));
        labels[k]->setText(mode == Cues ? QStringLiteral("Locates %1-%2").arg(8 * k + 1).arg(8 * k + 8)
                                        : QStringLiteral("Loop %1-%2").arg(4 * k + 1).arg(4 * k + 4));
        centre(k);
    }
    placeeditbox();
    client->setFixedSize(Grid4->x() + Grid4->width() + 4,
                         std::max(clientheight, editbox->geometry().bottom() + 7));
    adjustSize();
}

int TGPOF::gridstop() const
{
    // The titles above the grids show whole in the face they are given; measured only
    // while shown, as every showing lays its mode out again.
    int top = gridtop;
    if (!isVisible())
        return top;
    for (const QLabel *l : labels)
        top = std::max(top, l->sizeHint().height());
    return top;
}

void TGPOF::placeeditbox()
{
    // Under the grids, with its boxes and buttons below its title and border.
    const int gridsbottom = gridstop() + gridheight(9);
    const int top = std::max(editboxtop, gridsbottom + 8);
    const QMargins m = editbox->contentsMargins();
    const int inside = std::max(13, m.top());
    editbox->setGeometry(4, top, editbox->width(), inside + 25 + std::max(3, m.bottom()));
    tcedit->move(tcedit->x(), inside + 3);
    ClipEdit->move(ClipEdit->x(), inside + 3);
    for (TJyeButton *b : {savekey, Cancel1, Rstall, one2all})
        b->move(b->x(), inside);
}

void TGPOF::setcues() { layout(Cues, QStringLiteral("Cue Setup"), 31); }

void TGPOF::setloops() { layout(Loops, QStringLiteral("Loop Setup"), 15); }

// --- fill and write-back ----------------------------------------------------------

void TGPOF::FormShow()
{
    build();
    // An edit of the grids that are about to be laid out again would land in a row
    // that holds another entry, or in none.
    Cancel1Click();
    ClipEdit->setVisible(st.kbdsettings.showclip());
    int mode = FFilled ? FFilled : GPO;
    switch (Tag) {
    case GPO: setgpo(); mode = GPO; break;
    case Cues: setcues(); mode = Cues; break;
    case Loops: setloops(); mode = Loops; break;
    default: break; // no such mode: the present layout stays
    }
    FFilled = mode;
    Grid1->setFocus();
    fill();
    offerdownload();
}

void TGPOF::fill()
{
    const TMachineKbd &m = st.machinekbd;
    for (int i = 0; i < entries(FFilled); ++i) {
        const Cell c = place(FFilled, i);
        TStringGrid *g = grids[c.grid];
        switch (FFilled) {
        case GPO: g->setCells(1, c.row, timecodetext(m.timecode(TMachineKbd::gpoOffset(i + 1)))); break;
        case Cues:
            g->setCells(1, c.row, timecodetext(m.timecode(TMachineKbd::cueOffset(i + 1))));
            g->setCells(2, c.row, cliptext(m.cueclip(i + 1)));
            break;
        default:
            g->setCells(1, c.row, timecodetext(m.timecode(TMachineKbd::loopOffset(i + 1))));
            g->setCells(1, c.row + 1, timecodetext(m.timecode(TMachineKbd::loopOffset(i + 1) + 4)));
            g->setCells(2, c.row, cliptext(m.loopclip(i + 1)));
            g->setCells(2, c.row + 1, QString());
            break;
        }
    }
    FTable = table(FFilled);
}

void TGPOF::writeback()
{
    if (!FFilled)
        return;
    TMachineKbd &m = st.machinekbd;
    for (int i = 0; i < entries(FFilled); ++i) {
        const Cell c = place(FFilled, i);
        const TStringGrid *g = grids[c.grid];
        switch (FFilled) {
        case GPO: m.setTimecode(TMachineKbd::gpoOffset(i + 1), timecodebytes(g->Cells(1, c.row))); break;
        case Cues:
            m.setTimecode(TMachineKbd::cueOffset(i + 1), timecodebytes(g->Cells(1, c.row)));
            m.setCueclip(i + 1, clipnumber(g->Cells(2, c.row)));
            break;
        default:
            m.setTimecode(TMachineKbd::loopOffset(i + 1), timecodebytes(g->Cells(1, c.row)));
            m.setTimecode(TMachineKbd::loopOffset(i + 1) + 4, timecodebytes(g->Cells(1, c.row + 1)));
            m.setLoopclip(i + 1, clipnumber(g->Cells(2, c.row)));
            break;
        }
    }
    FTable = table(FFilled);
}

bool TGPOF::sync()
{
    if (!FFilled)
        return false;
    if (isVisible() && Tag != FFilled && Tag >= GPO && Tag <= Loops) {
        FormShow();
        return true;
    }
    if (table(FFilled) != FTable)
        fill();
    return false;
}

void TGPOF::imagechanged() { sync(); }

void TGPOF::showmode(int tag)
{
    Tag = tag;
    if (isVisible()) {
        sync();
        raise();
        activateWindow();
    } else {
        show();
    }
}

void TGPOF::FormClose()
{
    // Grids that no longer match the table were overtaken by a change elsewhere: they
    // are refilled first, so the write-back cannot bring old values back.
    if (FFilled && table(FFilled) != FTable)
        fill();
    writeback();
}

void TGPOF::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
    FWatch->start();
}

void TGPOF::closeEvent(QCloseEvent *event)
{
    FormClose();
    FWatch->stop();
    event->accept();
}

// --- editing ----------------------------------------------------------------------

void TGPOF::Grid1MouseDown(TStringGrid *Sender, int row)
{
    currow = row;
    startedit(Sender);
}

void TGPOF::Grid1KeyPress(TStringGrid *Sender, QChar key)
{
    if (key == QLatin1Char('\r'))
        startedit(Sender);
    setWindowTitle(QString::number(Grid1->Row()));
}

void TGPOF::startedit(TStringGrid *grid)
{
    if (currow == 0 || !grid || sync())
        return;
    savekey->Tag = grid->Tag;
    editrow = currow = grid->Row();
    // The box takes the cell's characters as they are: what is not typed over is
    // stored as it was.
    const QString tc = grid->Cells(1, editrow);
    auto *v = static_cast<TTimecodeValidator *>(tcvalidator);
    if (tc.size() == timecodelength) {
        v->loaded = tc;
        tcedit->setText(tc);
    } else {
        v->loaded = tcedit->displayText();
    }
    ClipEdit->setText(grid->Cells(2, editrow));
    editbox->setTitle(QStringLiteral("Edit ") + grid->Cells(0, editrow));
    tcedit->setEnabled(true);
    ClipEdit->setEnabled(ClipEdit->isVisibleTo(this));
    savekey->setEnabled(true);
    tcedit->setFocus();
    tceditEnter(); // focus may not arrive while the window is inactive
}

QString TGPOF::tctext() const
{
    QString t = tcedit->displayText().left(timecodelength);
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

void TGPOF::tceditEnter()
{
    tcedit->setCursorPosition(0);
    tcedit->setSelection(0, 1);
}

void TGPOF::tceditKeyPress(QChar key)
{
    if (key != QLatin1Char('\r'))
        return;
    // A digit place left blank keeps the focus here, with the reason.
    if (!tcedit->hasAcceptableInput()) {
        jy::ShowMessage(QStringLiteral("Invalid input value: every digit of the timecode must be filled in"));
        tcedit->setFocus();
        return;
    }
    if (ClipEdit->isVisibleTo(this))
        ClipEdit->setFocus();
    else
        savekey->setFocus();
}

void TGPOF::ClipEditKeyPress(QChar key)
{
    if (key == QLatin1Char('\r'))
        savekey->setFocus();
}

void TGPOF::Cancel1Click()
{
    tcedit->setEnabled(false);
    savekey->setEnabled(false);
    editbox->setTitle(QStringLiteral("edit"));
}

void TGPOF::savekeyClick()
{
    if (!savekey->isEnabled())
        return;
    Cancel1Click();
    st.kbdchanged = true;
    if (sync()) // laid out for another mode: the edit named a row of the old one
        return;
    const int k = savekey->Tag - 1;
    if (k < 0 || k >= int(grids.size()) || grids[k]->isHidden())
        return;
    TStringGrid *g = grids[k];
    // A place left blank is 0; the cell then shows what the table holds.
    g->setCells(1, editrow, timecodetext(timecodebytes(tctext())));
    g->setCells(2, editrow, ClipEdit->text());
    writeback();
    const int last = g->RowCount() - 1;
    const int next = editrow < last ? editrow + 1 : last;
    currow = next;
    g->setRow(next);
    g->setFocus();
}

void TGPOF::RstallClick()
{
    st.kbdchanged = true;
    for (TStringGrid *g : grids)
        for (int r = 1; r <= 8; ++r) {
            g->setCells(1, r, zerotc);
            g->setCells(2, r, QStringLiteral("0"));
        }
    writeback();
}

void TGPOF::one2allClick()
{
    if (sync())
        return;
    st.kbdchanged = true;
    const QString a = Grid1->Cells(1, 1);
    QString b = Grid1->Cells(1, 2);
    const QString c = Grid1->Cells(2, 1);
    if (FFilled != Loops)
        b = a;
    for (TStringGrid *g : grids)
        for (int r = 1; r <= 8; ++r) {
            g->setCells(1, r, r % 2 ? a : b);
            if (FFilled == Cues || (FFilled == Loops && r % 2))
                g->setCells(2, r, c);
        }
    writeback();
}

// --- menus ------------------------------------------------------------------------

void TGPOF::offerdownload()
{
    // The three tables are blocks of the machine-control keyboard only; in the monitor
    // list the same item numbers name other blocks.
    Download1->setEnabled(st.kbdsettings.kbdtype() == 0);
}

void TGPOF::Open1Click()
{
    FormClose();
    if (mainOpen1Click)
        mainOpen1Click();
    FormShow();
}

void TGPOF::Save1Click()
{
    FormClose();
    if (mainSave1Click)
        mainSave1Click();
}

void TGPOF::SaveAs1Click()
{
    FormClose();
    if (mainSaveAs1Click)
        mainSaveAs1Click();
}

void TGPOF::Download1Click()
{
    FormClose();
    if (mainupdkbddta)
        mainupdkbddta();
    offerdownload();
    if (!Download1->isEnabled() || !Downloadf)
        return;
    Downloadf->ComboBox1->setCurrentIndex(downloaditem(FFilled ? FFilled : GPO));
    jy::ShowModal(*Downloadf);
    // An upload there changes the table under the grids.
    sync();
}
