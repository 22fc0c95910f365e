/*
 * Turns a program's file request into a Qt file chooser and returns the path the user picked.
 * QtFilter rewrites pipe-separated name and pattern pairs as Qt name filters. QtFileDialog maps
 * the whole request onto a plain TQtFileDialog description, and GetFileName builds a modal
 * QFileDialog from that description and returns its first selected file. While the one static hook
 * returned by FileDialogHook holds a function, GetFileName calls it instead of showing anything.
 */
#include "filedialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace jy {

// The function-local static is shared by every caller. Assigning to the returned reference
// installs a hook for all later GetFileName calls, and assigning an empty function removes it.
std::function<std::optional<QString>(const TFileDialogRequest &)> &FileDialogHook()
{
    static std::function<std::optional<QString>(const TFileDialogRequest &)> hook;
    return hook;
}

QString QtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in pairs, name then patterns, and an odd trailing name is dropped. For
    // example, "Text|*.txt|Odd" yields only "Text (*.txt *.TXT)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        // The name may already show its patterns; Qt reads them from the last brackets.
        if (name.endsWith(QLatin1Char(')'))) {
            const qsizetype open = name.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                name = name.left(open).trimmed();
        }
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << p.trimmed() << p.trimmed().toLower() << p.trimmed().toUpper();
        // A pattern made only of spaces passes SkipEmptyParts but trims to an empty string, which
        // is removed here.
        patterns.removeAll(QString());
        // A pattern that is already all lower or upper case appears twice in the list, as "*.txt"
        // does.
        patterns.removeDuplicates();
        out << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

TQtFileDialog QtFileDialog(const TFileDialogRequest &request)
{
    TQtFileDialog d;
    d.save = request.save;
    d.mustExist = request.mustExist;
    d.title = request.title;
    d.directory = request.initialDir;
    // A value of ".pdf" becomes "pdf", because Qt adds the dot itself.
    d.defaultSuffix = request.defaultExt.startsWith(QLatin1Char('.')) ? request.defaultExt.mid(1) : request.defaultExt;
    d.nameFilters = QtFilter(request.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    const QString &name = request.fileName;
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
        d.nameFilters.prepend(QFileInfo(name).fileName());
    else
        d.selectFile = name;
    // The first filter starts selected, and that is the wildcard filter when one was prepended.
    if (!d.nameFilters.isEmpty())
        d.selectedNameFilter = d.nameFilters.first();
    return d;
}

std::optional<QString> GetFileName(const TFileDialogRequest &request, QWidget *parent)
{
    // A set hook answers alone, and the parent widget goes unused.
    if (auto &hook = FileDialogHook())
        return hook(request);

    const TQtFileDialog d = QtFileDialog(request);
    QFileDialog dialog(parent, d.title, d.directory);
    dialog.setAcceptMode(d.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open chooser whose request has mustExist insists on an existing file.
    dialog.setFileMode(d.save || !d.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The programs ask about an existing name themselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(d.nameFilters);
    if (!d.selectedNameFilter.isEmpty())
        dialog.selectNameFilter(d.selectedNameFilter);
    if (!d.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(d.defaultSuffix);
    if (!d.selectFile.isEmpty())
        dialog.selectFile(d.selectFile);
    // A cancelled chooser, or one accepted with nothing selected, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace jy
