/*
 * Builds the format chooser: a fixed-size single-selection list of the monitor formats, each line
 * numbered from 1 and named from the state's monitor keyboard, above an OK and an Edit button.
 * Each showing refills the list and selects the line whose zero-based index is in Monformat->Tag,
 * and chosenformat reads the selection back. Edit passes the selected index to the format editor
 * through its Tag, runs that editor modally, then refills the list so an edited name shows at
 * once. OK ends with result 1, the close box and Escape with 2.
 */
#include "selformatU.h"

#include "formfonts.h"
#include "SetgainU.h"
#include "defformatu.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

int TListBox::ItemIndex() const
{
    // Reads the selection rather than the current row; with single selection at most one item is
    // selected, so its row is the index.
    const QList<QListWidgetItem *> sel = selectedItems();
    return sel.isEmpty() ? -1 : row(sel.first());
}

void TListBox::setItemIndex(int i)
{
    if (i >= 0 && i < count()) {
        // ClearAndSelect makes the row current and the only selected line.
        setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
    } else {
        // Both the selection and the current row are cleared, so ItemIndex reads -1 afterwards.
        clearSelection();
        setCurrentRow(-1);
    }
}

TSelFormatF::TSelFormatF(TesselState &state, TDefFormat &defformat, QWidget *parent)
    : QDialog(parent), st(state), editor(defformat)
{
    setObjectName(QStringLiteral("SelFormatF"));
    setWindowTitle(QStringLiteral("Select Format"));

    Monformat = new TListBox(this);
    Monformat->setObjectName(QStringLiteral("Monformat"));
    Monformat->setFixedSize(225, 145);
    Monformat->setSelectionMode(QAbstractItemView::SingleSelection);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(89, 41);
    BitBtn1->setDefault(true);
    jy::IconAtFirstShow(BitBtn1, QStyle::SP_DialogOkButton);
    BitBtn2 = new QPushButton(QStringLiteral("Edit"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setFixedSize(113, 41);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    box->setSizeConstraint(QLayout::SetFixedSize);
    box->addWidget(Monformat);
    box->addLayout(buttons);
}

std::optional<int> TSelFormatF::chosenformat() const
{
    const int i = Monformat->ItemIndex();
    // With nothing selected ItemIndex gives -1, so the caller gets nullopt; a row at or past
    // formatcount is refused the same way.
    if (i < 0 || i >= int(TMonitorKbd::formatcount))
        return std::nullopt;
    return i;
}

int TSelFormatF::ShowModal()
{
    // Ends a modeless showing first, so the modal run starts from a hidden window.
    if (isVisible())
        hide();
    return showmodal(*this, [this] { FormShow(); });
}

void TSelFormatF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list is rebuilt on every showing, then takes focus so the arrow keys move the selection
    // straight away.
    FormShow();
    Monformat->setFocus();
}

void TSelFormatF::reject() { done(2); }

void TSelFormatF::FormShow()
{
    Monformat->clear();
    for (int i = 0; i < int(TMonitorKbd::formatcount); ++i)
        Monformat->addItem(QStringLiteral("%1:%2").arg(i + 1).arg(st.monitorkbd.formatname(i)));
    // An index outside 0 to formatcount - 1 leaves no line selected.
    Monformat->setItemIndex(Monformat->Tag);
}

void TSelFormatF::BitBtn1Click()
{
    done(1); // hides the window; in modal use it also ends the modal call
}

void TSelFormatF::BitBtn2Click()
{
    const std::optional<int> f = chosenformat();
    if (!f)
        return; // no line: there is no record to edit
    // The editor learns which record to edit from its Tag; Monformat->Tag keeps the same line, so
    // the refill below selects it again.
    editor.Tag = *f;
    Monformat->Tag = *f;
    editor.ShowModal();
    // Refills so a name changed in the editor appears in the list.
    FormShow();
}
