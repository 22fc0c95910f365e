/*
 * Backs the message boxes: the application title, kept apart from Qt's name, a hook that answers
 * in place of the box, and a QMessageBox whose buttons come from the MB_ value and whose pressed
 * button maps back to an ID value.
 */
#include "messages.h"

#include <QApplication>
#include <QMessageBox>

#include <optional>

namespace jy {

namespace {

// Unset until SetApplicationTitle runs; an empty title set then still counts as set.
std::optional<QString> &title()
{
    static std::optional<QString> t;
    return t;
}

} // namespace

QString ApplicationTitle()
{
    // Qt's application name stands in only while no title has been set.
    return title() ? *title() : QCoreApplication::applicationName();
}

void SetApplicationTitle(const QString &text) { title() = text; }

std::function<int(const QString &, const QString &, const QString &, int)> &MessageBoxHook()
{
    static std::function<int(const QString &, const QString &, const QString &, int)> hook;
    return hook;
}

int MessageBox(const QString &text, const QString &caption, const QString &detail, int buttons)
{
    const QString title = caption.isEmpty() ? ApplicationTitle() : caption;
    // The hook gets the resolved caption, so a test sees the application title where the caller
    // gave none.
    if (auto &hook = MessageBoxHook())
        return hook(text, title, detail, buttons);

    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    switch (buttons) {
    case MB_OKCANCEL: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNO: set = QMessageBox::Yes | QMessageBox::No; break;
    case MB_YESNOCANCEL: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    // MB_OK and any unknown value keep the single Ok button.
    default: break;
    }
    box.setStandardButtons(set);
    // Every value but MB_OK, unknown ones included, gets the question icon.
    box.setIcon(buttons == MB_OK ? QMessageBox::NoIcon : QMessageBox::Question);
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default:
        // Escape or the close box: Cancel where there is one, else what the one button says.
        if (buttons == MB_YESNO)
            return IDNO;
        return buttons == MB_OK ? IDOK : IDCANCEL;
    }
}

void ShowMessage(const QString &text, const QString &detail)
{
    MessageBox(text, {}, detail, MB_OK);
}

} // namespace jy

