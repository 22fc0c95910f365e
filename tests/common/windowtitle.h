#pragma once
// The title that the desktop shows for a window: Qt's desktop platforms append the
// application display name to a window's own title unless the title already ends with
// it, and show the application name for an empty one.

#include <QGuiApplication>
#include <QString>
#include <QWidget>

inline QString shownwindowtitle(const QWidget &window)
{
    const QString title = window.windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || title.endsWith(name))
        return title.isEmpty() ? QCoreApplication::applicationName() : title;
    return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}
