#pragma once
// Product choice, firmware file choice and the test file of the downloader.

#include "downloadstate.h"
#include "downloadview.h"

class TDownloadModel {
public:
    TDownloadModel(TDownloadState &state, TDownloadView &view);

    // Defaults, then the settings file over them (or the defaults written when
    // there is none). comport: the serial component's default port.
    bool loadSettings(int comport = 0);
    bool saveconfig();
    // row: the selected index of the product list, -1 when the text selects none.
    void productChange(int row);
    // The firmware file button went down; rightButton proposes a HEX file.
    void SelProgMouseDown(bool rightButton);
    // The chosen file after the dialog: conversion of a HEX file, labels, folder.
    void firmwareChosen(const QString &file);
    void stestfile1Click();
    // A name the settings cannot hold whole is reported and refused (false).
    bool nameFits(const QString &file);

    // Last-write date and time in the system's short date and long time format.
    static QString fileDateText(const QString &file);

private:
    void report(const TIoError &e);

    TDownloadState &st;
    TDownloadView &view;
};
