#pragma once
// The start of the downloader: one instance, the splash, the windows, the loop.

#include <QString>
#include <QStringList>

#include <functional>

class TZoRozuraziF;

QString DownloadProgramName();
QString DownloadProgramVersion();

struct TDownloadStartup {
    QString exePath;   // empty: the running executable; its folder holds download.ini
    // Set: called with the main window in place of the event loop (tests drive it there).
    std::function<void(TZoRozuraziF &)> run;
};

// The program after its application object exists: returns the exit code.
// args: the command line without the program name.
int DownloadStart(const QStringList &args, const TDownloadStartup &startup = {});

// The splash: the About window closing itself after three seconds. 1 goes on.
int ShowStartSplash();

// The file in the user's runtime folder that a running downloader holds locked.
QString DownloadLockFileName();
