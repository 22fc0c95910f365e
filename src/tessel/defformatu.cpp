/*
 * Builds the monitor format editor and two small controls it relies on. One is a radio group that
 * holds a single index and uses a hidden member for no selection; the other is an editable combo
 * box whose handler fires only on the user's action. TDefFormat creates its widgets lazily in
 * build and loads one record from the state's monitor image in FormShow. As controls change, the
 * handlers keep captions, gains and the three working masks consistent, and BitBtn2Click packs the
 * controls back into the record. The trim buttons borrow the level dialog through SetgainF and
 * keep their values in each button's Tag.
 */
#include "defformatu.h"

#include "formfonts.h"
#include "SetgainU.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// ---- TRadioGroup

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
{
    group = new QButtonGroup(this);
    group->setExclusive(true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(6, 4, 6, 4);
    box->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], this);
        buttons.append(b);
        // The button's id is its item index, which idClicked hands to chosen.
        group->addButton(b, i);
        box->addWidget(b);
    }
    // An exclusive group cannot be emptied; a hidden member stands for "nothing".
    none = new QRadioButton(this);
    none->hide();
    // This is a negative id, which chosen ignores; -1 cannot serve because QButtonGroup takes it
    // as a request to assign an id itself.
    group->addButton(none, -2);
    none->setChecked(true);
    // idClicked fires only on a user's click, not on setChecked, so selections made from code go
    // through setItemIndex instead.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { chosen(id); });
}

QRadioButton *TRadioGroup::button(int i) const
{
    // Out-of-range indexes, -1 included, give null.
    return i >= 0 && i < buttons.size() ? buttons[i] : nullptr;
}

// Checking a button from code emits no click, so the handler is reached by calling chosen
// directly. An out-of-range index checks the hidden member and resets index without calling
// OnClick.
void TRadioGroup::setItemIndex(int i)
{
    if (i < 0 || i >= buttons.size()) {
        index = -1;
        none->setChecked(true);
        return;
    }
    buttons[i]->setChecked(true);
    chosen(i);
}

void TRadioGroup::chosen(int i)
{
    // A negative id belongs to the hidden member. Reselecting the current item is not a move,
    // which stops handlers that set their own group from recursing.
    if (i < 0 || i == index)
        return;
    index = i;
    if (OnClick)
        OnClick();
}

// ---- TComboBox

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // a typed text is the user's own, never completed to an item
    // activated comes only from the user's choice in the list, so a choice clears the typed state.
    connect(this, &QComboBox::activated, this, [this] {
        typed = false;
        if (OnChange)
            OnChange();
    });
    // textEdited comes only from typing, not from setEditText or setCurrentIndex, which keeps
    // changes made by code silent.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        typed = true;
        if (OnChange)
            OnChange();
    });
}

// After typing, the index reads -1 even when the text matches an item, so a typed name never
// selects a preset.
int TComboBox::ItemIndex() const { return typed ? -1 : currentIndex(); }

void TComboBox::setItemIndex(int i, const QString &textWhenNone)
{
    typed = false;
    // In an editable box, selecting an item also puts its text into the edit field; the given text
    // shows only when no item is selected.
    setCurrentIndex(i >= 0 && i < count() ? i : -1);
    if (currentIndex() < 0)
        setEditText(textWhenNone);
}

void TComboBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Ignored events pass up to the dialog, where Return presses the default OK button.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// ---- TDefFormat

namespace {

// The list order must match Preset below, since StereomultiClick switches on the list's index.
const QStringList presetnames = {"Mono",  "Stereo", "LCRS",  "LCRlre", "Dolby", "DTS",
                                 "DolbyEx", "DTS ES", "Music", "SDDS",   "IMAX",  "LRCS"};
enum Preset { Mono, Stereo, LCRS, LCRlre, Dolby, DTS, DolbyEx, DTSES, Music, SDDS, Imax, LRCS };

// Indexes of the radio groups' items.
enum { IpMulti = 0, IpStereo = 1 };
enum { LRC = 0, LCR = 1 };
enum { SurOff = 0, SurMono, SurStereo, SurLBR, SurLBBR };
enum { SrcLFE = 0, SrcLFELP, SrcSum, SrcSumLP };
enum { GainOff = 0, Gain0dB, Gain10dB, Gain7dB };

// Keeps the array's order, so an item's position in the list is its radio index.
template <std::size_t N>
QStringList names(const std::array<const char *, N> &a)
{
    QStringList l;
    for (const char *s : a)
        l << QString::fromLatin1(s);
    return l;
}

// Returns a raised frame that holds only its bold label in a vertical layout; callers add further
// widgets through the frame's layout, and labelOut receives the label.
QFrame *panel(QWidget *parent, const char *name, const QString &label, QLabel *&labelOut)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    labelOut = new QLabel(label, f);
    QFont lf = labelOut->font();
    lf.setBold(true);
    labelOut->setFont(lf);
    auto *box = new QVBoxLayout(f);
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(2);
    box->addWidget(labelOut);
    return f;
}

// Relies on the parent already having a layout, as every frame from panel does.
QCheckBox *check(QFrame *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    parent->layout()->addWidget(c);
    return c;
}

// Box b sets bit b: with only the first and third boxes checked, the result is 1 | 4 = 5.
std::uint8_t maskof(const std::array<QCheckBox *, 8> &boxes)
{
    int m = 0;
    for (int b = 0; b < 8; ++b)
        m |= boxes[std::size_t(b)]->isChecked() ? 1 << b : 0;
    return std::uint8_t(m);
}

// The reverse of maskof: bit b checks or clears box b, so mask 5 checks boxes 0 and 2 and clears
// the rest.
void setmask(const std::array<QCheckBox *, 8> &boxes, std::uint8_t m)
{
    for (int b = 0; b < 8; ++b)
        boxes[std::size_t(b)]->setChecked((m >> b) & 1);
}

} // namespace

// Only names the window; the controls come later from build.
TDefFormat::TDefFormat(TesselState &state, QWidget *parent)
    : QDialog(parent), st(state)
{
    setObjectName(QStringLiteral("DefFormat"));
    setWindowTitle(QStringLiteral("DefFormat"));
}

void TDefFormat::setVisible(bool visible)
{
    // The controls are made at the first showing: the start-up creates this window
    // but seldom opens it.
    if (visible)
        build();
    QDialog::setVisible(visible);
}

void TDefFormat::build()
{
    // inputchan is made first, so its presence marks the build as done and makes repeated calls
    // return at once.
    if (inputchan)
        return;
    inputchan = new QComboBox(this);
    inputchan->setObjectName(QStringLiteral("inputchan"));
    inputchan->addItems(names(channelnames));

    formatname = new QLineEdit(this);
    formatname->setObjectName(QStringLiteral("formatname"));
    formatname->setMaxLength(int(TMonFormat::nameCapacity)); // what the record stores

    initialformat = new TComboBox(this);
    initialformat->setObjectName(QStringLiteral("initialformat"));
    initialformat->addItems(presetnames);
    // Shows a prompt with no item selected; because it is set from code, it runs no handler.
    initialformat->setItemIndex(-1, QStringLiteral("Select New Format"));
    // Choosing a preset or typing a name applies the preset rules.
    initialformat->OnChange = [this] { StereomultiClick(); };

    Inchan = new QGroupBox(QStringLiteral("Inchan"), this);
    iptype = new TRadioGroup(QStringLiteral("Ip Type 3"), names(inputtypenames), Inchan);
    (new QVBoxLayout(Inchan))->addWidget(iptype);
    GroupBox1 = new QGroupBox(QStringLiteral("Intype"), this);
    lcr = new TRadioGroup(QStringLiteral("LCR-LRC"), names(lcrordernames), GroupBox1);
    (new QVBoxLayout(GroupBox1))->addWidget(lcr);

    StereoPanel = panel(this, "StereoPanel", QStringLiteral("Stereo I/P"), Label3);
    stereoinput = new TRadioGroup(QStringLiteral("Type"), names(pairnames), StereoPanel);
    StereoPanel->layout()->addWidget(stereoinput);
    // The window keeps its size when the input type hides the pair choice.
    QSizePolicy keep = StereoPanel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    StereoPanel->setSizePolicy(keep);
    // The panel stays hidden until setiocaption finds the stereo input type.
    StereoPanel->hide();

    Panel4 = panel(this, "Panel4", QStringLiteral("Inputs"), Label7);
    InLeft = check(Panel4, "InLeft", QStringLiteral("Left"));
    InRight = check(Panel4, "InRight", QStringLiteral("Right"));
    InCentre = check(Panel4, "InCentre", QStringLiteral("Centre"));
    inLFE = check(Panel4, "inLFE", QStringLiteral("LFE"));
    InLeftSur = check(Panel4, "InLeftSur", QStringLiteral("Left Sur"));
    InRightSur = check(Panel4, "InRightSur", QStringLiteral("Right Sur"));
    InLeftX = check(Panel4, "InLeftX", QStringLiteral("Left Back"));
    InRightX = check(Panel4, "InRightX", QStringLiteral("Right Back"));
    // Wide enough for every caption that setiocaption gives, so the window does not jump.
    jy::OnFirstShow(Panel4, [this] {
        int w = 0;
        for (const char *t : {"8: Right Extra", "6: Right Sur", "6:Right Sur.", "5: Surround"})
            w = std::max(w, InRightX->fontMetrics().horizontalAdvance(QLatin1String(t)));
        Panel4->setMinimumWidth(w + 48);
    });

    SurroundPanel = panel(this, "SurroundPanel", QStringLiteral("Extras"), Label1);
    Surround = new TRadioGroup(QStringLiteral("Surround"), names(surroundnames), SurroundPanel);
    SurroundPanel->layout()->addWidget(Surround);
    IMAX = check(SurroundPanel, "IMAX", QStringLiteral("IMAX"));
    TV = check(SurroundPanel, "TV", QStringLiteral("TV"));
    lere = check(SurroundPanel, "lere", QStringLiteral("L&&R Extra"));

    subpanel = panel(this, "subpanel", QStringLiteral("Sub Woofer"), Label5);
    LFE = new TRadioGroup(QStringLiteral("Source"), names(lfesourcenames), subpanel);
    Gain = new TRadioGroup(QStringLiteral("Gain"), names(subgainnames), subpanel);
    subpanel->layout()->addWidget(LFE);
    subpanel->layout()->addWidget(Gain);

    Panel5 = panel(this, "Panel5", QStringLiteral("Outputs"), Label8);
    auto *outs = new QWidget(Panel5);
    auto *outgrid = new QGridLayout(outs);
    outgrid->setContentsMargins(0, 0, 0, 0);
    outgrid->setVerticalSpacing(2);
    Panel5->layout()->addWidget(outs);
    // Column 0 follows the out1boxes order and column 1 the out2boxes order, so a box's row is its
    // bit number: OutCentre at row 2 is bit 2 of outmask1.
    auto out = [&](const char *name, const QString &caption, int row, int col) {
        auto *c = new QCheckBox(caption, outs);
        c->setObjectName(QLatin1String(name));
        outgrid->addWidget(c, row, col);
        return c;
    };
    OutLeft = out("OutLeft", QStringLiteral("Left"), 0, 0);
    OutRight = out("OutRight", QStringLiteral("Right"), 1, 0);
    OutCentre = out("OutCentre", QStringLiteral("Centre"), 2, 0);
    OutLFE = out("OutLFE", QStringLiteral("Sub"), 3, 0);
    OutLeftSur = out("OutLeftSur", QStringLiteral("Left Sur"), 4, 0);
    OutRightSur = out("OutRightSur", QStringLiteral("Right Sur"), 5, 0);
    OutLeftrear = out("OutLeftrear", QStringLiteral("Rear Left"), 6, 0);
    OutRightRear = out("OutRightRear", QStringLiteral("Rear Right"), 7, 0);
    OutNearLeft = out("OutNearLeft", QStringLiteral("TV Left"), 0, 1);
    OutNearRight = out("OutNearRight", QStringLiteral("TV Right"), 1, 1);
    OutTop = out("OutTop", QStringLiteral("Top"), 2, 1);
    OutMono = out("OutMono", QStringLiteral("Mono"), 3, 1);
    OutLeftMix = out("OutLeftMix", QStringLiteral("Left Sum"), 4, 1);
    OutRightMix = out("OutRightMix", QStringLiteral("Right Sum"), 5, 1);
    OutInnerLeft = out("OutInnerLeft", QStringLiteral("Inner Left"), 6, 1);
    OutInnerRight = out("OutInnerRight", QStringLiteral("Inner Right"), 7, 1);

    auto trim = [&](const char *pname, const QString &label, QLabel *&l, TTagButton *&button, const char *bname,
                    const QString &text) {
        QFrame *p = panel(this, pname, label, l);
        button = new TTagButton(text, p);
        button->setObjectName(QLatin1String(bname));
        // Return in the dialog then reaches OK instead of opening a level dialog.
        button->setAutoDefault(false);
        p->layout()->addWidget(button);
        return p;
    };
    // The empty texts are filled by settrimcaption in FormShow.
    Panel3 = trim("Panel3", QStringLiteral("Input Trim"), Label6, Formattrim, "Formattrim", QString());
    Panel2 = trim("Panel2", QStringLiteral("Stereo Trim"), Label4, Stereotrim, "Stereotrim", QString());
    // FormShow leaves Monotrim's text and Tag alone, so its value carries from one showing to the
    // next.
    monotrimpanel = trim("monotrimpanel", QStringLiteral("Mono Trim"), Label2, Monotrim, "Monotrim",
                         QStringLiteral("Monotrim"));

    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Only OK answers to Return.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    jy::IconAtFirstShow(BitBtn1, QStyle::SP_DialogCancelButton);
    jy::IconAtFirstShow(BitBtn2, QStyle::SP_DialogOkButton);

    // Layout: name row; type, inputs, extras, sub woofer, outputs; trims and buttons.
    auto *top = new QHBoxLayout;
    top->addWidget(inputchan);
    top->addWidget(formatname, 1);
    top->addWidget(initialformat, 1);
    auto *typecol = new QVBoxLayout;
    typecol->addWidget(Inchan);
    typecol->addWidget(GroupBox1);
    typecol->addWidget(StereoPanel);
    typecol->addStretch(1);
    auto *extracol = new QVBoxLayout;
    extracol->addWidget(SurroundPanel);
    extracol->addStretch(1);
    auto *subcol = new QVBoxLayout;
    subcol->addWidget(subpanel);
    subcol->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addLayout(typecol);
    middle->addWidget(Panel4, 0, Qt::AlignTop);
    middle->addLayout(extracol);
    middle->addLayout(subcol);
    middle->addWidget(Panel5, 0, Qt::AlignTop);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Panel3);
    bottom->addWidget(Panel2);
    bottom->addWidget(monotrimpanel);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1, 0, Qt::AlignBottom);
    bottom->addWidget(BitBtn2, 0, Qt::AlignBottom);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(10, 10, 10, 10);
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->addLayout(top);
    all->addLayout(middle);
    all->addLayout(bottom);

    // Handlers, connected once every control exists.
    iptype->OnClick = [this] { iptypeClick(); };
    lcr->OnClick = [this] { lcrClick(); };
    stereoinput->OnClick = [this] { stereoinputClick(); };
    Surround->OnClick = [this] { SurroundClick(); };
    LFE->OnClick = [this] { LFEClick(); };
    // toggled, unlike clicked, also fires when code changes the box, so presets and FormShow chain
    // through these handlers.
    connect(IMAX, &QCheckBox::toggled, this, [this] { IMAXClick(); });
    connect(TV, &QCheckBox::toggled, this, [this] { TVClick(); });
    connect(lere, &QCheckBox::toggled, this, [this] { lereClick(); });
    connect(InLeft, &QCheckBox::toggled, this, [this] { InLeftClick(); });
    connect(Formattrim, &QPushButton::clicked, this, [this] { FormatTrimClick(); });
    connect(Stereotrim, &QPushButton::clicked, this, [this] { StereotrimClick(); });
    connect(Monotrim, &QPushButton::clicked, this, [this] { MonotrimClick(); });
    // Cancel closes with result 2 and leaves the record untouched.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(2); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

std::array<QCheckBox *, 8> TDefFormat::inboxes() const
{
    return {InLeft, InRight, InCentre, inLFE, InLeftSur, InRightSur, InLeftX, InRightX};
}

std::array<QCheckBox *, 8> TDefFormat::out1boxes() const
{
    return {OutLeft, OutRight, OutCentre, OutLFE, OutLeftSur, OutRightSur, OutLeftrear, OutRightRear};
}

std::array<QCheckBox *, 8> TDefFormat::out2boxes() const
{
    return {OutNearLeft, OutNearRight, OutTop, OutMono, OutLeftMix, OutRightMix, OutInnerLeft, OutInnerRight};
}

int TDefFormat::ShowModal()
{
    // Only the sixteen records exist.
    if (Tag < 0 || Tag >= int(TMonitorKbd::formatcount))
        return 2;
    return showmodal(*this, [this] { FormShow(); });
}

void TDefFormat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
    // FormShow reloads the record on every showing, so edits abandoned by Cancel do not come back.
    inputchan->setFocus();
}

void TDefFormat::reject() { done(2); }

void TDefFormat::FormShow()
{
    // FormShow can then run before the window has ever been visible.
    build();
    // This is a copy of the record; nothing reaches the image until OK.
    const TMonFormat rec = st.monitorkbd.format(Tag);
    const TMonFormat::Modes m = rec.unpack();
    setWindowTitle(QStringLiteral("Set format %1").arg(Tag + 1));
    formatname->setText(rec.name());
    Formattrim->Tag = rec.inputtrim();
    Stereotrim->Tag = rec.stereotrim();
    // The prompt is restored without a handler, so opening the editor never applies a preset.
    initialformat->setItemIndex(-1, QStringLiteral("Select New Format"));
    // setiocaption at the end shows the panel again for the stereo input type.
    StereoPanel->hide();
    // Each of these may run its handler, in this order, as the controls chain.
    inputchan->setCurrentIndex(m.channel);
    iptype->setItemIndex(m.inputtype);
    // A moved pair runs stereoinputClick, which overwrites inmask with its pair's mask; for this
    // reason the record's masks are loaded further down.
    stereoinput->setItemIndex(m.pair);
    lere->setChecked(m.lrextra);
    // A checked IMAX runs setiocaption, which may force the LFE source to Sum LP and so change the
    // gain; the stored source and gain set below override this.
    IMAX->setChecked(m.imax);
    Surround->setItemIndex(m.surround);
    lcr->setItemIndex(m.lcrorder);
    // A moved source runs LFEClick, which picks a gain for it, so Gain must come after to restore
    // the stored gain.
    LFE->setItemIndex(m.lfesource);
    Gain->setItemIndex(m.subgain);
    inmask = rec.inmask();
    outmask1 = rec.outmask1();
    outmask2 = rec.outmask2();
    settrimcaption(TMonFormat::inputtrimZero, Formattrim);
    settrimcaption(TMonFormat::stereotrimZero, Stereotrim);
    // Handlers run only on changes, so reopening with the same values runs none of them; these two
    // calls make the boxes and captions match the record regardless.
    enabinout();
    setiocaption();
}

void TDefFormat::BitBtn2Click()
{
    st.kbdchanged = true;
    // Starts from the stored record and overwrites the parts the controls edit.
    TMonFormat rec = st.monitorkbd.format(Tag);
    QString name = formatname->text();
    if (name.isEmpty())
        name = QStringLiteral("format%1 ").arg(Tag);
    // Pads with spaces to nameCapacity and, with the third argument true, cuts longer text to that
    // length.
    rec.setName(name.leftJustified(int(TMonFormat::nameCapacity), QLatin1Char(' '), true));
    // A list or group with no selection counts as 0.
    const auto idx = [](int i) { return std::max(i, 0); };
    TMonFormat::Modes m;
    m.channel = idx(inputchan->currentIndex());
    m.inputtype = idx(iptype->ItemIndex());
    m.pair = idx(stereoinput->ItemIndex());
    m.lrextra = lere->isChecked();
    m.imax = IMAX->isChecked();
    m.surround = idx(Surround->ItemIndex());
    m.lcrorder = idx(lcr->ItemIndex());
    m.lfesource = idx(LFE->ItemIndex());
    m.subgain = idx(Gain->ItemIndex());
    rec.pack(m);
    // The masks come from the boxes, not from the working copies, so ticks the user changed by
    // hand are kept; the working copies are refreshed to match.
    outmask2 = maskof(out2boxes());
    outmask1 = maskof(out1boxes());
    inmask = maskof(inboxes());
    rec.setInmask(inmask);
    rec.setOutmask1(outmask1);
    rec.setOutmask2(outmask2);
    rec.setInputtrim(std::uint8_t(Formattrim->Tag));
    rec.setStereotrim(std::uint8_t(Stereotrim->Tag));
    st.monitorkbd.setFormat(Tag, rec);
    // The record is already in the image when this runs, and the dialog is still open.
    if (OnFormatStored)
        OnFormatStored();
    done(1);
}

void TDefFormat::StereomultiClick()
{
    // setText on the line edit runs no handler, and a typed name stays as typed.
    formatname->setText(initialformat->currentText());
    const int preset = initialformat->ItemIndex();

    // Cleared first, so a later choice of pair 0 is always a move and runs stereoinputClick.
    stereoinput->setItemIndex(-1);
    // Each reset runs its handler only when it changes the group. Surround is not reset here, so
    // the default case keeps its current value.
    iptype->setItemIndex(IpMulti);
    lcr->setItemIndex(LRC);
    lere->setChecked(false);
    IMAX->setChecked(false);
    LFE->setItemIndex(SrcLFE);
    Gain->setItemIndex(GainOff);

    // The working masks go last: of the handlers only a pair choice writes one,
    // and the presets that choose a pair do it first.
    const auto masks = [this](std::uint8_t in, std::uint8_t out1, std::uint8_t out2) {
        inmask = in;
        outmask1 = out1;
        outmask2 = out2;
    };
    // After typing, preset is -1 and falls to the default case.
    switch (preset) {
    case Mono:
        stereoinput->setItemIndex(0);
        Surround->setItemIndex(SurOff);
        // The move from IpMulti runs iptypeClick, which shows the pair panel and numbers the input
        // captions for stereo.
        iptype->setItemIndex(IpStereo);
        masks(0x01, 0x04, 0x00);
        break;
    case Stereo:
        stereoinput->setItemIndex(0);
        Surround->setItemIndex(SurOff);
        iptype->setItemIndex(IpStereo);
        masks(0x03, 0x03, 0x00);
        break;
    case LCRS:
        lcr->setItemIndex(LCR);
        Surround->setItemIndex(SurMono);
        masks(0x17, 0xF7, 0x00);
        break;
    case LCRlre:
        lcr->setItemIndex(LCR);
        Surround->setItemIndex(SurStereo);
        Gain->setItemIndex(Gain10dB);
        masks(0x3F, 0xFF, 0x00);
        break;
    case Dolby:
    // Both presets share the same settings.
    case DTS:
        Surround->setItemIndex(SurStereo);
        Gain->setItemIndex(Gain10dB);
        masks(0x3F, 0xFF, 0x00);
        break;
    case DolbyEx:
    case DTSES:
        Surround->setItemIndex(SurLBBR);
        Gain->setItemIndex(Gain10dB);
        masks(0xFF, 0xFF, 0x00);
        break;
    case Music:
        Surround->setItemIndex(SurStereo);
        LFE->setItemIndex(SrcSum);
        masks(0x33, 0xFF, 0x00);
        break;
    case SDDS:
        lere->setChecked(true);
        Surround->setItemIndex(SurStereo);
        Gain->setItemIndex(Gain10dB);
        masks(0xFF, 0xFF, 0xC0);
        break;
    case Imax:
        // Checking IMAX runs setiocaption, which sets the LFE source to Sum LP and, through
        // LFEClick, the gain to 0dB.
        IMAX->setChecked(true);
        Surround->setItemIndex(SurStereo);
        Gain->setItemIndex(Gain0dB);
        LFE->setItemIndex(SrcSum); // comes back to "Sum LP" through the IMAX caption rule
        masks(0xFF, 0xFF, 0xC4);
        break;
    default: // "LRCS" and typed text: the reset only
        break;
    }
    // The working masks are pushed into the boxes and the captions redrawn, whether or not any
    // handler ran.
    enabinout();
    setiocaption();
}

void TDefFormat::SurroundClick() { setiocaption(); }
void TDefFormat::IMAXClick() { setiocaption(); }
void TDefFormat::lereClick() { setiocaption(); }
void TDefFormat::lcrClick() { setiocaption(); }
void TDefFormat::iptypeClick() { setiocaption(); }
void TDefFormat::InLeftClick() {}

// setiocaption runs first because, with IMAX checked, it can move the source, and the gain rule
// must see the final source. SrcLFE and SrcLFELP take 10dB, SrcSum and SrcSumLP take 0dB, and with
// no source selected the gain stays as it is.
void TDefFormat::LFEClick()
{
    setiocaption();
    const int source = LFE->ItemIndex();
    if (source == SrcLFE || source == SrcLFELP)
        Gain->setItemIndex(Gain10dB);
    else if (source == SrcSum || source == SrcSumLP)
        Gain->setItemIndex(Gain0dB);
}

void TDefFormat::TVClick()
{
    // Checking TV unchecks IMAX, whose handler then restores the LFE caption; unchecking TV
    // reapplies the gain for the current source.
    if (TV->isChecked())
        IMAX->setChecked(false);
    else
        LFEClick();
    setiocaption();
}

// A chosen pair replaces inmask with that pair's mask and pushes it into the boxes; a cleared
// selection changes nothing.
void TDefFormat::stereoinputClick()
{
    static constexpr std::array<std::uint8_t, 4> pairmasks = {0x03, 0x0C, 0x30, 0xC0};
    const int pair = stereoinput->ItemIndex();
    if (pair >= 0 && pair < int(pairmasks.size()))
        inmask = pairmasks[std::size_t(pair)];
    enabinout();
}

void TDefFormat::enabinout()
{
    // Every box is overwritten, so ticks made by hand since the last mask change are replaced.
    setmask(inboxes(), inmask);
    setmask(out1boxes(), outmask1);
    setmask(out2boxes(), outmask2);
}

void TDefFormat::setiocaption()
{
    // The stereo case returns early, so the surround, extra and IMAX rules apply only to
    // multichannel input.
    if (iptype->ItemIndex() == IpStereo) {
        StereoPanel->show();
        const char *captions[] = {"1:left 1", "2:Right 1", "3:Left 2", "4:Right 2",
                                  "5:Left 3", "6:Right 3", "7:Left 4", "8:Right 4"};
        const auto boxes = inboxes();
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setText(QString::fromLatin1(captions[i]));
        return;
    }
    StereoPanel->hide();
    InLeft->setText(QStringLiteral("1:Left"));
    // With no lcr selection, the previous two captions stay.
    if (lcr->ItemIndex() == LRC) {
        InRight->setText(QStringLiteral("2:Right"));
        InCentre->setText(QStringLiteral("3:Centre"));
    } else if (lcr->ItemIndex() == LCR) {
        InRight->setText(QStringLiteral("2:Centre"));
        InCentre->setText(QStringLiteral("3:Right"));
    }
    struct Row {
        const char *ls, *rs, *lx, *rx;
    };
    static constexpr Row rows[] = {
        {"5:", "6:", "7:", "8:"},
        {"5: Surround", "6:", "7:", "8:"},
        {"5: Left Sur", "6: Right Sur", "7:", "8:"},
        {"5: Left Sur", "6: Right Sur", "7: Sur Back", "8:"},
        {"5: Left Sur", "6: Right Sur", "7: Left Back", "8: Right Back"},
    };
    static constexpr Row nosurround = {"5:Left Sur.", "6:Right Sur.", "7:Left Back", "8:Right Back"};
    const int s = Surround->ItemIndex();
    // A cleared Surround selection takes the nosurround captions; the rows follow the five
    // Surround items in order.
    const Row &r = s >= 0 && s < int(std::size(rows)) ? rows[s] : nosurround;
    InLeftSur->setText(QString::fromLatin1(r.ls));
    InRightSur->setText(QString::fromLatin1(r.rs));
    InLeftX->setText(QString::fromLatin1(r.lx));
    InRightX->setText(QString::fromLatin1(r.rx));
    // L&R Extra overrides the surround captions of boxes 7 and 8.
    if (lere->isChecked()) {
        InLeftX->setText(QStringLiteral("7: Left Extra"));
        InRightX->setText(QStringLiteral("8: Right Extra"));
    }
    if (IMAX->isChecked()) {
        inLFE->setText(QStringLiteral("Top"));
        // This may run LFEClick, which calls back here; the second call finds LFE already at Sum
        // LP, so its setItemIndex runs nothing and the chain stops.
        LFE->setItemIndex(SrcSumLP);
    } else {
        inLFE->setText(QStringLiteral("LFE"));
    }
}

void TDefFormat::settrimcaption(int zero, TTagButton *button)
{
    // The caption is computed from the button's Tag and the trim's zero.
    button->setText(leveltext(button->Tag, zero));
}

void TDefFormat::trimclick(TTagButton *button, const QString &title, int zero, int max)
{
    // Without a level dialog, the trim button does nothing.
    if (!SetgainF)
        return;
    TSetgainF &gain = *SetgainF;
    gain.Title->setText(title);
    gain.gainzero = zero;
    gain.gainmax = max;
    gain.Tag = button->Tag;
    // The result is ignored: the level dialog has no Cancel, so Tag is read back either way.
    gain.ShowModal();
    button->Tag = gain.Tag;
    settrimcaption(zero, button);
}

void TDefFormat::FormatTrimClick()
{
    trimclick(Formattrim, QStringLiteral("Set Input Trim"), TMonFormat::inputtrimZero, TMonFormat::inputtrimMax);
}

void TDefFormat::StereotrimClick()
{
    trimclick(Stereotrim, QStringLiteral("Set Stereo Trim"), TMonFormat::stereotrimZero, TMonFormat::stereotrimMax);
}

void TDefFormat::MonotrimClick()
{
    // Kept on the button only: the record has no byte for it.
    trimclick(Monotrim, QStringLiteral("Set Mono Trim"), 0, 6);
}
