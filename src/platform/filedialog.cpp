#include "filedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace jy {

std::function<std::optional<QString>(const TFileDialogRequest &)> &FileDialogHook()
{
    static std::function<std::optional<QString>(const TFileDialogRequest &)> hook;
    return hook;
}

QString QtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        // The name may already show its patterns; Qt reads them from the last brackets.
        if (name.endsWith(QLatin1Char(')'))) {
            const qsizetype open = name.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                name = name.left(open).trimmed();
        }
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            for (const QString &v : {p.trimmed(), p.trimmed().toLower(), p.trimmed().toUpper()})
                if (!v.isEmpty() && !patterns.contains(v))
                    patterns << v;
        }
        out << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> GetFileName(const TFileDialogRequest &request, QWidget *parent)
{
    if (auto &hook = FileDialogHook())
        return hook(request);

    QFileDialog dialog(parent, request.title, request.initialDir, QtFilter(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The programs ask about an existing name themselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt.startsWith(QLatin1Char('.')) ? request.defaultExt.mid(1)
                                                                                : request.defaultExt);
    if (!request.fileName.isEmpty()) {
        const QFileInfo fi(request.fileName);
        if (fi.isAbsolute())
            dialog.setDirectory(fi.absolutePath());
        dialog.selectFile(fi.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace jy
