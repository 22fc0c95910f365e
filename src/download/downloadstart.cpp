#include "downloadstart.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

#include "JyAppU.h"
#include "comnumberu.h"
#include "downloadstate.h"
#include "instancelock.h"
#include "messages.h"
#include "modal.h"
#include "zorozuraziu.h"

QString DownloadProgramName() { return QStringLiteral(DOWNLOAD_NAME); }
QString DownloadProgramVersion() { return QStringLiteral(DOWNLOAD_VERSION); }

QString DownloadLockFileName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("OneCopyZorozurazi"));
}

int ShowStartSplash()
{
    auto form = std::make_unique<TJyApp>();
    form->AutoContinue = true;
    return jy::ShowModal(*form);
}

int DownloadStart(const QStringList &args, const TDownloadStartup &startup)
{
    JySetCompiledVersion(DownloadProgramName(), DownloadProgramVersion());

    // Held until the program ends; a lock left by a program that died is taken over, and
    // one that names no program once it is half a minute old (a start killed between making
    // the file and writing it). A running copy keeps its file locked, whatever its age.
    QLockFile lock(DownloadLockFileName());
    jy::TKeptLock kept;
    // Only a lock held by another instance ends the start; a runtime folder that
    // cannot take the file does not keep the program from running.
    if (jy::takelock(lock, kept) == jy::TLockTake::Held) {
        jy::MessageBox(QStringLiteral("The server is already running."), QStringLiteral("Jy Download"));
        return 0;
    }

    jy::SetApplicationTitle(QStringLiteral("Splash"));
    if (ShowStartSplash() != 1)
        return 0;
    jy::SetApplicationTitle(QStringLiteral("ZoRozurazi"));

    const QString exe = startup.exePath.isEmpty() ? QCoreApplication::applicationFilePath() : startup.exePath;
    TDownloadState state(QFileInfo(exe).absolutePath());
    TComNumberF ComNumberF;
    TZoRozuraziF ZoRozuraziF(state, ComNumberF, args);
    if (startup.run) {
        startup.run(ZoRozuraziF);
        return 0;
    }
    ZoRozuraziF.show();
    QApplication::exec();
    return 0;
}
