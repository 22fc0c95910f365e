#pragma once
// "Select Com Port": the caller puts the present port number into Tag, shows
// the dialog modally and reads Tag back, with the combo box's text as the
// port's display name.

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

// Names of the serial ports the system knows ("COM1", "COM3", ...).
void GetAvailableComPorts(QStringList &List);

class TComNumberF : public QDialog {
    Q_OBJECT
public:
    explicit TComNumberF(QWidget *parent = nullptr);

    int Tag = 0;

    QLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr; // the port combo box
    QPushButton *BitBtn1 = nullptr;

    QString text() const;

    // Shows the dialog modally. While ShowHook() is set, the dialog is prepared
    // as for a showing and the hook acts in place of the user.
    int ShowModal();
    static std::function<void(TComNumberF &)> &ShowHook();

    void FormShow();
    void ComboBox1Change();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // the close box keeps the port shown, with result 2
};
