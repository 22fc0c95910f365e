#pragma once
// Open and save file choosers. While FileDialogHook() is set it answers in place of the
// chooser, so that tests never wait for a person.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace jy {

struct TFileDialogRequest {
    bool save = false;
    QString title;        // empty: the chooser's own title
    QString initialDir;
    QString filter;       // "Name (*.a)|*.A|Other|*.b;*.c" as the programs write them
    QString fileName;     // proposed name; a wildcard name lists the files that match it
    QString defaultExt;   // ".pdf": added to a chosen name without extension
    bool mustExist = true;   // an open chooser takes only files that exist
};

// The chooser a request gives, in Qt's terms.
struct TQtFileDialog {
    bool save = false;
    bool mustExist = true;
    QString title;
    QString directory;
    QString selectFile;          // proposed name; empty when a wildcard was proposed
    QStringList nameFilters;     // "Description (*.a *.A)"; a wildcard name comes first
    QString selectedNameFilter;
    QString defaultSuffix;       // without the dot
};
TQtFileDialog QtFileDialog(const TFileDialogRequest &request);

// The chosen file's full name; nullopt when the chooser was cancelled.
std::optional<QString> GetFileName(const TFileDialogRequest &request, QWidget *parent = nullptr);
std::function<std::optional<QString>(const TFileDialogRequest &request)> &FileDialogHook();

// "a|b|c|d" filter pairs as a Qt name filter list. The file names of this platform are
// case-sensitive, so every pattern is offered in lower and upper case as well.
QString QtFilter(const QString &filter);

} // namespace jy
