#pragma once
// The title that the desktop shows for a window: Qt's desktop platforms append the
// application display name, once one is set, to a window's own title unless the title
// already ends with it, and show the application name for an empty one. A display name
// never set reads as the application name.

#include <QGuiApplication>
#include <QString>
#include <QWidget>

inline QString shownwindowtitle(const QWidget &window)
{
    const QString title = window.windowTitle();
    QString name = QGuiApplication::applicationDisplayName();
    if (name == QCoreApplication::applicationName())
        name.clear();
    if (name.isEmpty() || title.endsWith(name))
        return title.isEmpty() ? QCoreApplication::applicationName() : title;
    return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}
