#include "messages.h"

#include <QApplication>
#include <QMessageBox>

#include <optional>

namespace jy {

namespace {

std::optional<QString> &title()
{
    static std::optional<QString> t;
    return t;
}

// Qt appends a display name that is set to every window title (unless the title ends
// with it). One that a program sets is taken over as the title and emptied, so each
// window keeps the title it gives itself.
void takedisplayname()
{
    static bool busy = false;
    if (busy || !qGuiApp)
        return;
    const QString name = QGuiApplication::applicationDisplayName();
    // Never set, it reads as the application name and is appended to nothing.
    if (name.isEmpty() || name == QCoreApplication::applicationName())
        return;
    busy = true;
    QGuiApplication::setApplicationDisplayName(QString());
    busy = false;
    title() = name;
}

void watchdisplayname()
{
    static bool watching = false;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (watching || !app)
        return;
    watching = true;
    QObject::connect(app, &QGuiApplication::applicationDisplayNameChanged, app, &takedisplayname);
}

} // namespace

QString ApplicationTitle()
{
    return title() ? *title() : QCoreApplication::applicationName();
}

void SetApplicationTitle(const QString &text)
{
    watchdisplayname();
    takedisplayname();
    title() = text;
}

std::function<int(const QString &, const QString &, const QString &, int)> &MessageBoxHook()
{
    static std::function<int(const QString &, const QString &, const QString &, int)> hook;
    return hook;
}

int MessageBox(const QString &text, const QString &caption, const QString &detail, int buttons)
{
    const QString title = caption.isEmpty() ? ApplicationTitle() : caption;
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
    default: break;
    }
    box.setStandardButtons(set);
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

// From the start of the application object on, before any window has a title.
static void watchdisplaynamefromstart() { jy::watchdisplayname(); }
Q_COREAPP_STARTUP_FUNCTION(watchdisplaynamefromstart)
