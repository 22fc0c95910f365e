#pragma once
// The one small modal window for a message, a question or the entry of one line of text.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QProxyStyle;
class TJyeButton;

void DlgMessage(const QString &Text);
int DlgQuery(QWidget *Form, const QString &Text, const QString &Caption);   // 1 OK, 2 Cancel
void DlgStringEntry(QWidget *Form, int Kind, const QString &Prompt, const QString &Caption,
                    const QString &Default, QString &Value);

// Seam for tests: while a hook is set it answers in place of the window.
struct TJyDlgHooks {
    std::function<void(const QString &text)> message;
    std::function<int(const QString &text, const QString &caption)> query;
    std::function<int(int kind, const QString &prompt, const QString &caption,
                      const QString &def, QString &value)> entry;   // returns the modal result
};
TJyDlgHooks &JyDlgHooks();

class TJyDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TJyDlg(QWidget *parent = nullptr);

    void PlaceNear(QWidget *Form);
    void ShowStandard(QWidget *Form, int Kind, const QString &Caption, const QString &Text);
    int ShowQuery(QWidget *Form, int Kind, const QString &Caption, const QString &Text);
    void ShowStringEntry(QWidget *Form, int Kind, const QString &Caption, const QString &Prompt,
                         const QString &Default, QString &Value);

    void MR_Ok();
    void MR_Cancel();

    // Controls, named as on the form.
    QStackedWidget *Pages;
    QWidget *P_STRINGENTRY, *P_Standard, *P_QUERY;
    QLabel *STR_Image, *STR_Text;
    QLineEdit *STR_Edit;
    TJyeButton *STR_Cancel, *STR_OK;
    QLabel *STD_Image, *STD_Text;
    TJyeButton *STD_OK;
    QLabel *QRY_image, *QRY_Text;
    TJyeButton *QRY_Cancel, *QRY_OK;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

public slots:
    void reject() override;   // a close by the system counts as Cancel

private:
    int showTextPage(QWidget *Form, int Kind, const QString &Caption, QWidget *page, QLabel *image,
                     QLabel *label, const QString &Text);
    void setPicture(QLabel *image, int Kind, bool entryPage);
    void setPagesHeight(int h);
    TJyeButton *makeButton(QWidget *page, const QString &caption, int x, int w);

    void placeFrame();

    QProxyStyle *FStarStyle;
    QPoint FTarget;
};

// The one instance behind the entry routines (created at first use, freed with the application).
TJyDlg *JyDlg();
