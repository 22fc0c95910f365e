#pragma once
// The monitor format editor: edits one format record of the monitor image in
// place. The format chooser puts the record's index into Tag and shows the editor
// modally; OK packs the controls back into the record, Cancel stores nothing.
//
// Handlers chain as the editor's rules expect: a radio group whose selection moves
// to another item, or a check box whose state changes, runs its handler whether the
// user or another handler made the change; clearing a radio group's selection,
// setting a combo box or the name from code, or setting a control to the state it
// already has runs nothing. The preset list acts on the user's choice or typing only.

#include "tesselstate.h"

#include <QComboBox>
#include "SetgainU.h"

#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;
class TSetgainF;

// A group of radio buttons with one index: -1 for no selection.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int ItemIndex() const { return index; }
    // An index outside the items clears the selection. A move to another item
    // runs OnClick.
    void setItemIndex(int i);
    QRadioButton *button(int i) const;
    int count() const { return int(buttons.size()); }

    std::function<void()> OnClick;

private:
    void chosen(int i);

    QButtonGroup *group = nullptr;
    QList<QRadioButton *> buttons;
    QRadioButton *none = nullptr; // checked while nothing is selected
    int index = -1;
};

// An editable list whose index reads -1 once the user has typed, and whose
// OnChange runs on the user's choice of an item or on typing, never on a change
// made by code.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget *parent = nullptr);

    int ItemIndex() const;
    // From code: selects an item (or none, for -1) and shows the text; no OnChange.
    void setItemIndex(int i, const QString &textWhenNone = {});

    std::function<void()> OnChange;

protected:
    void keyPressEvent(QKeyEvent *event) override; // Return goes on to the dialog

private:
    bool typed = false;
};

// A button that carries an integer, as the trim buttons carry their trims.
class TTagButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    int Tag = 0;
};

class TDefFormat : public QDialog, public TShowHook<TDefFormat> {
    Q_OBJECT
public:
    TDefFormat(TesselState &state, QWidget *parent = nullptr);

    // The level dialog of the trim buttons; made after this window, set by the program.
    TSetgainF *SetgainF = nullptr;

    int Tag = 0; // index 0..15 of the record edited

    // Run by OK after the record is stored: the program copies its keys into the
    // image (updkbddta) and then redraws them from it (setkbdval), so a User key
    // shows the new name and no key assignment is lost.
    std::function<void()> OnFormatStored;

    // Working copies of record bytes 11, 12 and 13.
    std::uint8_t inmask = 0;
    std::uint8_t outmask1 = 0;
    std::uint8_t outmask2 = 0;

    QComboBox *inputchan = nullptr;
    QLineEdit *formatname = nullptr;
    TComboBox *initialformat = nullptr;
    QFrame *StereoPanel = nullptr;
    QLabel *Label3 = nullptr;
    TRadioGroup *stereoinput = nullptr;
    QFrame *Panel4 = nullptr;
    QLabel *Label7 = nullptr;
    QCheckBox *InLeft = nullptr, *InRight = nullptr, *InCentre = nullptr, *inLFE = nullptr;
    QCheckBox *InLeftSur = nullptr, *InRightSur = nullptr, *InLeftX = nullptr, *InRightX = nullptr;
    QFrame *SurroundPanel = nullptr;
    QLabel *Label1 = nullptr;
    TRadioGroup *Surround = nullptr;
    QCheckBox *IMAX = nullptr;
    QCheckBox *TV = nullptr;
    QCheckBox *lere = nullptr;
    QFrame *subpanel = nullptr;
    QLabel *Label5 = nullptr;
    TRadioGroup *LFE = nullptr;
    TRadioGroup *Gain = nullptr;
    QFrame *Panel5 = nullptr;
    QLabel *Label8 = nullptr;
    QCheckBox *OutLeft = nullptr, *OutRight = nullptr, *OutCentre = nullptr, *OutLFE = nullptr;
    QCheckBox *OutLeftSur = nullptr, *OutRightSur = nullptr, *OutLeftrear = nullptr, *OutRightRear = nullptr;
    QCheckBox *OutNearLeft = nullptr, *OutNearRight = nullptr, *OutTop = nullptr, *OutMono = nullptr;
    QCheckBox *OutLeftMix = nullptr, *OutRightMix = nullptr, *OutInnerLeft = nullptr, *OutInnerRight = nullptr;
    QGroupBox *Inchan = nullptr;
    TRadioGroup *iptype = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    TRadioGroup *lcr = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *Label6 = nullptr;
    TTagButton *Formattrim = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label4 = nullptr;
    TTagButton *Stereotrim = nullptr;
    QFrame *monotrimpanel = nullptr;
    QLabel *Label2 = nullptr;
    TTagButton *Monotrim = nullptr;
    QPushButton *BitBtn1 = nullptr; // Cancel
    QPushButton *BitBtn2 = nullptr; // OK

    // The channel boxes of bytes 11, 12 and 13, bit 0 first.
    std::array<QCheckBox *, 8> inboxes() const;
    std::array<QCheckBox *, 8> out1boxes() const;
    std::array<QCheckBox *, 8> out2boxes() const;

    int ShowModal();

    void FormShow();
    void BitBtn2Click();
    void StereomultiClick();
    void SurroundClick();
    void LFEClick();
    void IMAXClick();
    void TVClick();
    void stereoinputClick();
    void lereClick();
    void lcrClick();
    void iptypeClick();
    void InLeftClick();
    void FormatTrimClick();
    void StereotrimClick();
    void MonotrimClick();
    void enabinout();
    void setiocaption();
    void settrimcaption(int zero, TTagButton *button);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // close box and Escape: as Cancel

private:
    void build(); // the controls, once
    void trimclick(TTagButton *button, const QString &title, int zero, int max);

    TesselState &st;
};
