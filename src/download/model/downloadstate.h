#pragma once
// The downloader's state shared by the settings, the file handling and the transfer.

#include <QString>

#include "downloadsettings.h"

struct TDownloadState {
    explicit TDownloadState(const QString &exedir) : settings(exedir) {}

    TDownloadSettings settings;
    int productRow = -1;    // selected row of the product list; none at start
    QString firmwarefile;   // the chosen firmware file, held by the open dialog
    QString savename;       // name last used in the read-back dialog
};

inline const QString firmwareFilter = QStringLiteral("Binary Image File (*.bin)|*.BIN|Hex File (*.hex)|*.HEX");
