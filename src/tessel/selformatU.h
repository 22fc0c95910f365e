#pragma once
// The format chooser "Select Format": the sixteen monitor formats by number and
// name. Modal use (a User key): the caller hides BitBtn2, sets Monformat->Tag to
// the key's format, shows the chooser and takes chosenformat(). Modeless use
// ("Edit Monitor Formats"): the caller shows BitBtn2 and the window; Edit opens
// the format editor on the selected line as often as wanted; OK hides the window.

#include "tesselstate.h"

#include "SetgainU.h"

#include <QDialog>
#include <QListWidget>
#include <functional>
#include <optional>

class QPushButton;
class TDefFormat;

// A list with an integer tag whose index reads -1 while no line is selected.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    int Tag = 0;
    int ItemIndex() const;
    // An index outside the lines selects none.
    void setItemIndex(int i);
};

class TSelFormatF : public QDialog, public TShowHook<TSelFormatF> {
    Q_OBJECT
public:
    TSelFormatF(TesselState &state, TDefFormat &defformat, QWidget *parent = nullptr);

    TListBox *Monformat = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Edit

    // The format of the selected line; nullopt when no line is selected, and the
    // caller then keeps the slot as it was.
    std::optional<int> chosenformat() const;

    // Modal showing. A modeless showing that is still open is ended first, so
    // that the window can run modally; its Edit button is as the caller left it.
    int ShowModal();

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // close box and Escape: result 2, the line stays

private:
    TesselState &st;
    TDefFormat &editor;
};
