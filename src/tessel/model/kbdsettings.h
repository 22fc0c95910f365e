#pragma once
// The program's own settings record "za422rid.ini": 524 bytes stored raw next to
// the executable.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include <QFileDevice>
#include <QString>

class TKbdSettings {
public:
    static constexpr std::size_t size = 524;
    static constexpr std::size_t lastdirOffset = 0;    // length byte + 255 characters
    static constexpr std::size_t curfileOffset = 256;  // length byte + 255 characters
    static constexpr std::size_t pathCapacity = 255;
    static constexpr std::size_t kbdtypeOffset = 512;  // s32 little-endian
    static constexpr std::size_t comnumberOffset = 516; // s32 little-endian
    static constexpr std::size_t showclipOffset = 520;
    static constexpr std::size_t spareOffset = 521;
    static constexpr std::size_t spareSize = 3;

    static inline const QString filename = QStringLiteral("za422rid.ini");

    // progdir: the program's folder with a trailing separator; empty = the
    // executable's folder. The record starts with the defaults.
    explicit TKbdSettings(const QString &progdir = QString());

    std::array<std::uint8_t, size> bytes{};

    // Progress marks of saveconfig in the application title ("Splash1i", ...).
    std::function<void(const QString &title)> OnTitle;
    // The main window's caption after a save: the name part of curfile.
    std::function<void(const QString &caption)> OnCaption;
    // File errors of reading and saving, with the error text; the program shows them.
    std::function<void(const QString &text)> OnIoError;

    QString progdir() const { return m_progdir; }
    void setProgdir(const QString &dir);
    QString configpath() const { return m_progdir + filename; }

    int kbdtype() const;
    void setKbdtype(int type);
    int comnumber() const;
    void setComnumber(int port);
    bool showclip() const;
    void setShowclip(bool on);
    // A path field holds 255 bytes of the name's file-name encoding. A longer name is
    // refused and the field keeps its value: cut, it could name another file.
    static bool fitspath(const QString &text);
    QString lastdir() const;
    bool setLastdir(const QString &dir);
    QString curfile() const;
    bool setCurfile(const QString &file);

    // lastdir = progdir, comnumber = 1, everything else 0.
    void setdefaults();
    // Reads exactly 524 bytes of progdir + "za422rid.ini" over the record. A missing
    // file keeps the record; a short one replaces what it holds and reports
    // "Read beyond end of file".
    bool readconfig(QString *error = nullptr);
    // Writes the whole record; the previous file stays until the new one is complete. A
    // name that is not a regular file is never replaced: reported once per run.
    bool saveconfig(QString *error = nullptr);
    // The last read or save found something other than a regular file under the name.
    bool notregular() const { return m_notregular; }

private:
    QString readpath(std::size_t offset) const;
    bool writepath(std::size_t offset, const QString &text);
    void fail(const QString &text, QString *error) const;
    void title(const QString &t) const;
    void caption() const;

    QString m_progdir;
    bool m_notregular = false;
};
static_assert(sizeof(TKbdSettings::bytes) == TKbdSettings::size);
static_assert(TKbdSettings::spareOffset + TKbdSettings::spareSize == TKbdSettings::size);

// The message for a file name that a path field cannot hold whole.
QString toolongerror(const QString &name);

// The texts of file errors, by errno ("File not found", "File access denied", ...).
QString ioerrortext(int err);
// The same for a failed file call: its errno when known, else Qt's error class.
QString fileerrortext(QFileDevice::FileError error, int err);
