/*
 * Keeps the downloader's product and firmware choice in the shared TDownloadState and reports
 * every TIoError through the view's showMessage. A product change takes page size and count from
 * the products table, clears the firmware choice and saves the settings with the product row.
 * Choosing firmware goes from the file dialog into firmwareChosen, which checks the path, refuses
 * files that are not regular, turns a HEX file into an image file, shows its name and date,
 * remembers its folder and saves.
 */
#include "downloadmodel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "firmwarefiles.h"
#include "products.h"
#include "readfile.h"

TDownloadModel::TDownloadModel(TDownloadState &state, TDownloadView &view)
    : st(state), view(view)
{
}

void TDownloadModel::report(const TIoError &e)
{
    view.showMessage(e.text, e.detail);
}

bool TDownloadModel::loadSettings(int comport)
{
    // The port's defaults are set before loading; a failed load is shown and returns false.
    st.settings.setDefaults(comport);
    TIoError e;
    if (!st.settings.load(&e)) {
        report(e);
        return false;
    }
    return true;
}

bool TDownloadModel::saveconfig()
{
    TIoError e;
    if (!st.settings.saveconfig(st.productRow, &e)) {
        report(e);
        return false;
    }
    return true;
}

void TDownloadModel::productChange(int row)
{
    TDownloadSettings &s = st.settings;
    st.productRow = row;
    // Each range is checked on its own: row -1 changes neither the folder nor the page values, yet
    // the firmware is still cleared and prodindex becomes -1.
    if (row >= 0 && row < TDownloadSettings::proddirCount)
        s.setCurdir(s.proddir(row));
    if (row >= 0 && row < int(products.size())) {
        s.setPagesize(products[std::size_t(row)].pagesize);
        s.setPagecount(products[std::size_t(row)].pagecount);
    }
    st.firmwarefile.clear();
    s.setProdindex(row);
    // The bar runs from 0 to the page count, so it moves one step for each page.
    view.setBarRange(0, s.pagecount());
    if (!saveconfig())
        return;
    view.setLabel3(QStringLiteral("No Firmware file selected"));
    view.setLabel4(QString());
}

QString TDownloadModel::fileDateText(const QString &file)
{
    const QFileInfo fi(file);
    if (!fi.exists())
        return {};
    const QDateTime t = fi.lastModified();
    const QLocale loc = QLocale::system();
    // Empty for a missing file; otherwise the short date and the long time in the system locale.
    return loc.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + loc.toString(t.time(), QLocale::LongFormat);
}

void TDownloadModel::SelProgMouseDown(bool rightButton)
{
    view.setPanel4Color(clLime);
    TFileDialogRequest req;
    req.title = QStringLiteral("Open file to download");
    req.initialDir = st.settings.curdir();
    // A file chosen earlier is offered again; otherwise the default name follows the product row
    // and the mouse button.
    req.fileName = st.firmwarefile.isEmpty() ? defaultFirmwareName(st.productRow, rightButton) : st.firmwarefile;
    req.filter = firmwareFilter;
    const QString chosen = view.openFileDialog(req);
    // An empty result is a cancelled dialog, and nothing changes.
    if (chosen.isEmpty())
        return;
    firmwareChosen(chosen);
}

bool TDownloadModel::nameFits(const QString &file)
{
    if (pathFits(file))
        return true;
    report(longNameError(file));
    return false;
}

void TDownloadModel::firmwareChosen(const QString &file)
{
    // Refused as if the dialog had been cancelled: the previous choice stays.
    if (!nameFits(file))
        return;
    // Nothing is sent from a file that was refused.
    const auto refuse = [this](const TIoError &e) {
        st.firmwarefile.clear();
        view.setSendEnabled(false);
        view.setLabel3(QStringLiteral("No Firmware file selected"));
        view.setLabel4(QString());
        report(e);
    };
    // A FIFO or device is never chosen: reading it could wait for ever.
    if (jy::existsnotregular(file)) {
        refuse(notRegularError(file));
        return;
    }
    view.setSendEnabled(true);
    st.firmwarefile = file;
    // For example, fw.hex (any case) is converted, and the image that was made replaces the HEX
    // path as the file to send.
    if (QFileInfo(file).suffix().compare(QLatin1String("HEX"), Qt::CaseInsensitive) == 0) {
        QString image;
        TIoError e;
        if (!makebinfile(file, imageFileName(file), st.settings.pagesize(), st.settings.pagecount(), &e,
                         &image)) {
            refuse(e);
            return;
        }
        st.firmwarefile = image;
    }
    const QFileInfo fi(st.firmwarefile);
    view.setLabel3(fi.fileName());
    if (!fi.exists()) {
        // The folder is not remembered and nothing is saved.
        view.showMessage(QStringLiteral("Invalid argument to date encode"), QDir::toNativeSeparators(fi.filePath()));
        return;
    }
    view.setLabel4(fileDateText(st.firmwarefile));
    st.settings.setCurdir(fi.absolutePath() + QLatin1Char('/'));
    saveconfig();
}

void TDownloadModel::stestfile1Click()
{
    TIoError e;
    if (!stestfile(&e))
        report(e);
}
