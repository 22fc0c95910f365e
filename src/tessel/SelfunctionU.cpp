/*
 * A modal picker over the key-function table that listkind selects. FormShow fills the list with
 * padded rows and records in m_lines which table row each line shows. findfunction then makes the
 * row of Tag current. OK or a double click maps the chosen line back through m_lines, stores that
 * function's code in Tag and ends with 1; Cancel ends with 2. setkeyfunction uses the same lookup
 * without a showing to give a key the caption, colours and tip of its code.
 */
#include "SelfunctionU.h"

#include "JyeButton.h"
#include "modal.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TSelFunctionF::TSelFunctionF(TesselState &state, QWidget *parent) : QDialog(parent), st(state)
{
    setObjectName(QStringLiteral("SelFunctionF"));
    setWindowTitle(QStringLiteral("SelFunctionF"));
    // A small tool window without border icons, centred on the main window.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(333, 272);

    DescriptionList = new QListWidget(this);
    DescriptionList->setObjectName(QStringLiteral("DescriptionList"));
    // Fixed pitch, so that the padded captions line up.
    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSize(8);
    DescriptionList->setFont(mono);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(35);
    auto button = [this](const QString &name, const QString &text, int width) {
        auto *b = new QPushButton(text, ToolBar1);
        b->setObjectName(name);
        b->setFixedSize(width, 31);
        ToolBar1->addWidget(b);
        return b;
    };
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("OK"), 75);
    BitBtn1 = button(QStringLiteral("BitBtn1"), QString(), 20);
    BitBtn1->setEnabled(false);
    BitBtn1->setFlat(true);
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("Cancel"), 75);
    BitBtn3->setDefault(true);   // Return is OK
    BitBtn2->setAutoDefault(false);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    // A double click on a line chooses it, as OK does.
    connect(DescriptionList, &QListWidget::itemDoubleClicked, this, [this] { BitBtn3Click(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(DescriptionList);
    layout->addWidget(ToolBar1);
}

int TSelFunctionF::ShowModal()
{
    // Centres on the parent's top-level window; without a parent the position is left alone.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->geometry().center() - rect().center());
    return jy::ShowModal(*this);
}

void TSelFunctionF::reject() { done(2); }

void TSelFunctionF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
    // A list taking the focus makes its first line current; with no line of the present
    // code nothing is to be chosen until the user does.
    if (DescriptionList->currentRow() >= 0)
        DescriptionList->setFocus();
    else
        BitBtn3->setFocus();
}

void TSelFunctionF::FormShow()
{
    DescriptionList->clear();
    m_lines.clear();
    const auto table = functiontable(listkind);
    for (int row = 0; row < int(table.size()); ++row) {
        const TKeyFunction &f = table[std::size_t(row)];
        // The top row has no locate keys.
        if (listkind == 0 && st.toprow && (f.code == 71 || f.code == 76))
            continue;
        const QString caption = f.captiontext();
        // The number is the table row, not the line, so on the top row the numbering skips the
        // rows of the removed codes. A caption of 4 characters gets 4 spaces, and one of 8 or more
        // gets none.
        DescriptionList->addItem(QStringLiteral("%1: %2%3 : %4")
                                     .arg(row)
                                     .arg(caption)
                                     .arg(QString(qMax(0, 8 - int(caption.size())), QLatin1Char(' ')))
                                     .arg(f.descriptiontext()));
        // m_lines[line] is the table row of that line; findfunction and BitBtn3Click both map
        // through it.
        m_lines << row;
    }
    findfunction();
}

void TSelFunctionF::findfunction()
{
    const auto table = functiontable(listkind);
    if (table.empty()) {
        DescriptionList->setCurrentRow(-1);
        return;
    }
    const int found = findfunctionrow(table, Tag);
    // An unknown Tag falls back to row 0. The line is -1 when that row is not listed, because it
    // was removed on the top row or the list is not yet filled, and then no line is current.
    // currentfunction still takes the row, so setkeyfunction can dress a key without a showing.
    const int row = found < 0 ? 0 : found;
    const int line = m_lines.indexOf(row);
    DescriptionList->setCurrentRow(line);
    if (line >= 0)
        DescriptionList->scrollToItem(DescriptionList->item(line), QAbstractItemView::PositionAtCenter);
    currentfunction = table[std::size_t(row)];
}

void TSelFunctionF::BitBtn3Click()
{
    const auto table = functiontable(listkind);
    const int line = DescriptionList->currentRow();
    // No line chosen (an empty list, or a code the list does not offer): as Cancel.
    if (line < 0 || line >= m_lines.size() || table.empty()) {
        done(2);
        return;
    }
    // Mapping through m_lines keeps a removed row from shifting the choice onto its neighbour.
    currentfunction = table[std::size_t(m_lines[line])];
    Tag = currentfunction.code;
    done(1);
}

void TSelFunctionF::setkeyfunction(TJyeButton *key)
{
    if (!key)
        return;
    Tag = key->Tag;
    findfunction();
    key->setCaption(currentfunction.captiontext());
    key->Colors().setFill_Lit(toQColor(currentfunction.colour));
    // The code is shown as two upper-case hex digits, so code 71 gives "$47:- " followed by the
    // description.
    const QString hint = QStringLiteral("$%1:- %2")
                             .arg(QString::number(currentfunction.code, 16).toUpper().rightJustified(2, QLatin1Char('0')))
                             .arg(currentfunction.descriptiontext());
    key->setToolTip(hint);
    key->setStatusTip(hint);
    // The text colour is chosen from the fill just set, so this must follow setFill_Lit.
    settextcolour(key);
    if (OnDressed)
        OnDressed(key);
}

void TSelFunctionF::settextcolour(TJyeButton *key)
{
    const QColor fill = key->Colors().Fill_Lit();
    // Exact colour matches only: a lime fill gets black text, yellow gets blue, and every other
    // fill gets white.
    if (fill == toQColor(keycolours::clLime))
        key->Colors().setText_Lit(toQColor(keycolours::clBlack));
    else if (fill == toQColor(keycolours::clYellow))
        key->Colors().setText_Lit(toQColor(keycolours::clBlue));
    else
        key->Colors().setText_Lit(toQColor(keycolours::clWhite));
}
