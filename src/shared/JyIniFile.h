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
class TJyIniFile
{
public:
    explicit TJyIniFile(const QString &fileName);

    const QString &FileName() const { return m_fileName; }
    bool Exists() const;

    // Absent key or section: Default. Blanks around the value are not part of it.
    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    // Decimal, or hexadecimal after "0x"; anything else gives Default.
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    bool ReadBool(const QString &Section, const QString &Key, bool Default) const;

    // Replaces the value where the key stands, else adds the key at the end of its section,
    // else adds the section at the end of the file. Throws EIniFileException on failure.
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
        bool latin1 = false;   // file is not valid UTF-8: keep its 8-bit text as it is
        QByteArray eol = "\n";
    };

    Parsed load() const;
    void save(const Parsed &p) const;
    static void classify(Line &line, bool latin1);
    // Line index of the first header naming Section, or -1.
    static int findSection(const Parsed &p, const QString &Section);
    // Line index of Key inside the section whose header stands at sectionLine, or -1.
    static int findKey(const Parsed &p, int sectionLine, const QString &Key);

    QString m_fileName;
};
