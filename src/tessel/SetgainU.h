#pragma once
// The level dialog: one level or trim in half-decibel steps from 0 to gainmax,
// shown relative to gainzero. The caller sets Title, gainzero, gainmax and (when
// it has a value) Tag, shows the dialog and reads Tag back whatever the result:
// there is no Cancel, so closing the window keeps the stepped value.

#include "modal.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class TSetgainF : public QDialog, public TShowHook<TSetgainF> {
    Q_OBJECT
public:
    explicit TSetgainF(QWidget *parent = nullptr);

    int Tag = 0;      // the value in half-decibel steps
    int gainzero = 0; // the value shown as +0.0dB
    int gainmax = 0;  // the highest value allowed

    QLabel *Title = nullptr;
    QLabel *Level = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *Increase = nullptr;
    QPushButton *Decrease = nullptr;

    int ShowModal();

    void FormShow();
    void IncreaseClick();
    void DecreaseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // close box and Escape: result 2, the value stays
};
