#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Raised when the file system refuses a settings write; the text names the file.
class EIniFileException : public std::runtime_error
{
public:
    explicit EIniFileException(const QString &text)
        : std::runtime_error(text.toStdString()), Text(text) {}
    QString Text;
};

// A text settings file in ini format, read from disk on every call and written whole
// on every change. Section and key names match without regard to letter case; lines the
// program does not touch (comments, blank lines, unknown lines, line endings) are kept
// byte for byte, so a file made elsewhere only changes where a value is written.
// A file is UTF-8 when all of it is valid UTF-8, else 8-bit (Latin-1); it keeps the
// encoding this object first found it in, and a file the object creates is UTF-8.
class TJyIniFile
{
public:
    explicit TJyIniFile(const QString &fileName);

    const QString &FileName() const { return m_fileName; }
    bool Exists() const;
    // Why a file that is there cannot be read (the system's reason), or empty when it can
    // be read or is not there. Such a file reads as empty and is never written over.
    QString ReadError() const;

    // Absent key or section: Default. Blanks around the value are not part of it.
    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    // Decimal, or hexadecimal after "0x"; anything else gives Default.
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    bool ReadBool(const QString &Section, const QString &Key, bool Default) const;

    // Replaces the value where the key stands, else adds the key at the end of its section,
    // else adds the section at the end of the file. Throws EIniFileException on failure,
    // and without touching the file when it is there but cannot be read.
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Key, int Value);

    // Every section name in file order (a name that repeats is listed once).
    QStringList ReadSections() const;
    // "key=value" for each key of the section whose value is not empty, in file order.
    QStringList ReadSectionValues(const QString &Section) const;

    // The integer rule of ReadInteger, for callers that parse values themselves.
    static bool ParseInteger(const QString &text, int &value);

private:
    struct Line {
        QByteArray raw;    // the line as in the file, without its end
        QByteArray eol;    // "\r\n", "\n", "\r" or empty for a last line without end
        enum Kind { Other, Section, Entry } kind = Other;
        QString name;      // section name, or the entry's key
        QString value;     // the entry's value, blanks removed
    };
    struct Parsed {
        QByteArray bom;
        QList<Line> lines;
        bool latin1 = false;   // file is 8-bit: keep its text as it is
        QByteArray eol = "\n"; // the file's first line end, for lines that had none
        QString readError;     // the file is there but could not be read
    };
    enum class Encoding { Unknown, Utf8, Latin1 };

    Parsed load() const;
    void save(const Parsed &p) const;
    static void classify(Line &line, bool latin1);
    // Inserts a line after line at (-1: at the start); returns its index.
    static int insertAfter(Parsed &p, int at, const QByteArray &raw);
    // Line index of the first header naming Section, or -1.
    static int findSection(const Parsed &p, const QString &Section);
    // Line index of Key inside the section whose header stands at sectionLine, or -1.
    static int findKey(const Parsed &p, int sectionLine, const QString &Key);

    QString m_fileName;
    // What the file was found in. Remembered so that a write which removes the last
    // 8-bit byte does not make the other values read differently afterwards.
    mutable Encoding m_encoding = Encoding::Unknown;
};
