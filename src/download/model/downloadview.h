#pragma once
// What the downloader's logic shows, and the dialogs it asks for. The main window
// implements it; tests record it. Every method has a do-nothing default.

#include <cstdint>

#include <QString>

using TColor = std::uint32_t;   // 0xRRGGBB
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clYellow = 0xFFFF00;

struct TFileDialogRequest {
    QString title;
    QString initialDir;
    QString fileName;   // proposed name, may hold a wildcard
    QString filter;     // "Description (*.ext)|*.EXT|..."
};

class TDownloadView {
public:
    virtual ~TDownloadView() = default;

    virtual void setMessageText(const QString &) {}   // uMessage caption
    virtual void setMessageColor(TColor) {}
    virtual void setLabel1(const QString &) {}         // "CM: " + state
    virtual void setLabel1Color(TColor) {}
    virtual void setLabel2(const QString &) {}         // "Page: " + page
    virtual void setLabel3(const QString &) {}         // chosen file without folder
    virtual void setLabel4(const QString &) {}         // its date and time
    virtual void setBarRange(int /*min*/, int /*max*/) {}
    virtual void setBarPosition(int) {}
    virtual void setPanel4Color(TColor) {}
    virtual void setSendEnabled(bool) {}               // downloadk and Verify1
    virtual void clearTrace() {}
    virtual void traceLine(const QString &) {}
    // A message box with an OK button.
    virtual void showMessage(const QString & /*text*/, const QString & /*detail*/) {}
    // File dialogs; an empty result means cancelled.
    virtual QString openFileDialog(const TFileDialogRequest &) { return {}; }
    virtual QString saveFileDialog(const TFileDialogRequest &) { return {}; }
};
