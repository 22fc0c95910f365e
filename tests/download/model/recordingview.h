/*
 * Every setter stores its argument in a public field for that role, so a test reads back the last
 * text, colour, range or position the logic set, while trace lines and message boxes pile up in
 * lists. File dialogs keep their last request and return whatever the test's callback returns, or
 * an empty name when no callback is set.
 */
#pragma once
// A view that records what the downloader's logic shows and answers its dialogs.

#include <functional>

#include <QStringList>

#include "downloadview.h"

struct TRecordingView : TDownloadView {
    QString message;
    TColor messageColor = 0;
    // label3, panel4 and barMax start at values a test can compare against before any setter has
    // run.
    QString label1, label2, label3 = QStringLiteral("No Firmware File Selected"), label4;
    TColor label1Color = 0, panel4 = clLime;
    int barMin = 0, barMax = 120, barPos = 0;
    bool sendEnabled = false;
    QStringList trace;
    QStringList boxes;   // texts of the message boxes shown
    QStringList details; // and their detail texts
    std::function<QString(const TFileDialogRequest &)> onOpen, onSave;
    TFileDialogRequest lastOpen, lastSave;

    void setMessageText(const QString &t) override { message = t; }
    void setMessageColor(TColor c) override { messageColor = c; }
    void setLabel1(const QString &t) override { label1 = t; }
    void setLabel1Color(TColor c) override { label1Color = c; }
    void setLabel2(const QString &t) override { label2 = t; }
    void setLabel3(const QString &t) override { label3 = t; }
    void setLabel4(const QString &t) override { label4 = t; }
    void setBarRange(int lo, int hi) override { barMin = lo; barMax = hi; }
    void setBarPosition(int p) override { barPos = p; }
    void setPanel4Color(TColor c) override { panel4 = c; }
    void setSendEnabled(bool e) override { sendEnabled = e; }
    void clearTrace() override { trace.clear(); }
    void traceLine(const QString &l) override { trace << l; }
    // Each box adds one entry to both lists, so boxes[i] and details[i] always belong together.
    void showMessage(const QString &text, const QString &detail) override
    {
        boxes << text;
        details << detail;
    }
    QString openFileDialog(const TFileDialogRequest &r) override
    {
        lastOpen = r;
        return onOpen ? onOpen(r) : QString();
    }
    QString saveFileDialog(const TFileDialogRequest &r) override
    {
        lastSave = r;
        return onSave ? onSave(r) : QString();
    }
};
