#pragma once
// The key-function picker: the user chooses a key's function from the table of the
// keyboard type, and the routines that dress a key for its code.

#include "keyfunctions.h"
#include "tesselstate.h"

#include <QDialog>
#include <QList>
#include <functional>

class QListWidget;
class QPushButton;
class QToolBar;
class TJyeButton;

class TSelFunctionF : public QDialog {
    Q_OBJECT
public:
    explicit TSelFunctionF(TesselState &state, QWidget *parent = nullptr);

    int Tag = 0;        // the code going in and the chosen code coming out
    int listkind = 0;   // 0 machine, 1 monitor, 129 macro; anything else: no table
    TKeyFunction currentfunction{0, "", "None", keycolours::clSilver};

    QListWidget *DescriptionList = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QPushButton *BitBtn3 = nullptr;   // OK
    QPushButton *BitBtn1 = nullptr;   // a gap
    QPushButton *BitBtn2 = nullptr;   // Cancel

    // Told after a key has been dressed: the macro captions may have changed.
    std::function<void(TJyeButton *key)> OnDressed;

    // Modal showing through jy::ShowModal; 1 OK, 2 Cancel.
    int ShowModal();

    void FormShow();
    void findfunction();
    void BitBtn3Click();
    void setkeyfunction(TJyeButton *key);
    static void settextcolour(TJyeButton *key);
    static QString macroname(int number) { return ::macroname(number); }

    // The table row each list line shows.
    const QList<int> &linerows() const { return m_lines; }

public slots:
    void reject() override;   // Escape and the close box are Cancel

protected:
    void showEvent(QShowEvent *event) override;

private:
    TesselState &st;
    QList<int> m_lines;
};
