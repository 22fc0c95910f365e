#pragma once
// Handing documents to the desktop's viewer and starting outside programs. Both take
// absolute paths and run without a shell, so no name can turn into an option or a
// command. While a hook is set it acts in place of the desktop, so that tests neither
// open viewers nor start programs.

#include <QString>
#include <functional>

namespace jy {

// Opens the document with xdg-open; false when xdg-open is missing or could not start.
bool OpenDocument(const QString &path);
std::function<bool(const QString &path)> &OpenDocumentHook();

// Opens the document `name` of the folder (with its trailing separator); when there is no
// such file, a message shows the name followed by "  Not Found".
void OpenFolderDocument(const QString &folder, const QString &name);

// Starts the program in the working folder and does not wait for it; false when it
// could not start.
bool StartProgram(const QString &program, const QString &workdir);
std::function<bool(const QString &program, const QString &workdir)> &StartProgramHook();

} // namespace jy
