/*
 * Hands documents to xdg-open and starts programs detached, both with absolute paths. Each
 * function first checks its hook, a static std::function that stays empty until a caller sets it.
 * While a hook is set, it receives the absolute path in place of anything being started.
 */
#include "shellopen.h"

#include "messages.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace jy {

std::function<bool(const QString &)> &OpenDocumentHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

std::function<bool(const QString &, const QString &)> &StartProgramHook()
{
    static std::function<bool(const QString &, const QString &)> hook;
    return hook;
}

bool OpenDocument(const QString &path)
{
    // An absolute path begins with "/": xdg-open cannot read it as an option.
    const QString file = QFileInfo(path).absoluteFilePath();
    if (auto &hook = OpenDocumentHook())
        return hook(file);
    // Looked up at every call, so a changed PATH is seen.
    const QString viewer = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (viewer.isEmpty())
        return false;
    // The viewer runs in the document's own folder.
    return QProcess::startDetached(viewer, {file}, QFileInfo(file).absolutePath());
}

bool StartProgram(const QString &program, const QString &workdir)
{
    const QString file = QFileInfo(program).absoluteFilePath();
    if (auto &hook = StartProgramHook())
        return hook(file, workdir);
    // The program starts with no arguments; the result says only whether it could start.
    return QProcess::startDetached(file, {}, workdir);
}

void OpenFolderDocument(const QString &folder, const QString &name)
{
    // folder must end with its separator, since the name is joined to it unchanged.
    const QString path = folder + name;
    if (!QFileInfo(path).isFile()) {
        ShowMessage(name + QStringLiteral("  Not Found"));
        return;
    }
    OpenDocument(path);
}

} // namespace jy
