/*
 * Reads and rewrites an ini-style settings file by loading the whole file on each call into a list
 * of raw byte lines, each tagged as a section header, a key=value entry or other. Reads search
 * that list: findSection takes the first matching header, and findKey scans from there to the next
 * header. WriteString edits or inserts raw lines, and save writes the BOM and then each raw line
 * with its own line end, so lines that were not edited come back byte for byte. The encoding found
 * on the first load is kept in m_encoding across calls and decides how every line is decoded and
 * encoded.
 */
#include "JyIniFile.h"

#include <QFile>
#include <QFileInfo>

#include "readfile.h"
#include "savefile.h"

namespace {

QString decode(const QByteArray &bytes, bool latin1)
{
    return latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

// In Latin-1 mode each UTF-16 unit below 256 becomes one byte, so 'é' (U+00E9) is written as byte
// 0xE9 and a character such as '€' is written as '?'.
QByteArray encode(const QString &text, bool latin1)
{
    if (latin1) {
        // Keep an 8-bit file 8-bit; characters it cannot hold become '?'.
        QByteArray out;
        out.reserve(text.size());
        for (QChar c : text)
            out.append(c.unicode() < 256 ? char(c.unicode()) : '?');
        return out;
    }
    return text.toUtf8();
}

// A value or key must stay on its own line, or it would make entries of its own.
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Section names and key names are both compared through this, so "APP" finds a header written
// "[App]".
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TJyIniFile::TJyIniFile(const QString &fileName) : m_fileName(fileName) {}

bool TJyIniFile::Exists() const
{
    return QFileInfo(m_fileName).isFile();
}

QString TJyIniFile::ReadError() const
{
    return load().readError;
}

// Derives kind, name and value from raw again, so any code that changes raw must call this
// afterwards. Examples: "  [ App ] x" gives Section "App" and ignores the text after ']'; "[App"
// with no ']' stays Other; "Exe = a.exe" gives Entry "Exe" with value "a.exe"; "=v", a line with
// no '=' and a line starting with ';' all stay Other.
void TJyIniFile::classify(Line &line, bool latin1)
{
    const QString text = decode(line.raw, latin1).trimmed();
    line.kind = Line::Other;
    line.name.clear();
    line.value.clear();
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')))
        return;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = Line::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return;
    const QString key = text.left(eq).trimmed();
    if (key.isEmpty())
        return;
    line.kind = Line::Entry;
    line.name = key;
    line.value = text.mid(eq + 1).trimmed();
}

// A missing file gives an empty Parsed with the encoding reset to Unknown. An unreadable file
// gives no lines and sets readError, which save then refuses.
TJyIniFile::Parsed TJyIniFile::load() const
{
    Parsed p;
    jy::TReadResult r = jy::readregular(m_fileName);
    if (r.status == jy::TReadResult::Absent) {
        m_encoding = Encoding::Unknown; // written next, it is a new file
        return p;
    }
    if (!r) {
        p.readError = r.reason;
        return p;
    }
    QByteArray all = std::move(r.bytes);
    // The BOM is kept apart from the lines so that save writes it back unchanged and it never
    // becomes part of the first line's text.
    if (all.startsWith("\xEF\xBB\xBF")) {
        p.bom = all.left(3);
        all.remove(0, 3);
    }
    // The whole file decides: a sequence cut off at the end is not UTF-8. 8-bit stays
    // 8-bit; UTF-8 gives way only to bytes that are not UTF-8 (changed elsewhere).
    if (!all.isValidUtf8())
        m_encoding = Encoding::Latin1;
    else if (m_encoding == Encoding::Unknown)
        m_encoding = Encoding::Utf8;
    // Each line ends at CR, LF or CRLF. For example, "a\r\nb\rc" splits into "a" ending "\r\n",
    // "b" ending "\r" and "c" with no end, and p.eol becomes "\r\n".
    p.latin1 = m_encoding == Encoding::Latin1;
    bool eolSeen = false;
    qsizetype pos = 0;
    const qsizetype n = all.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && all[end] != '\n' && all[end] != '\r')
            ++end;
        Line line;
        line.raw = all.mid(pos, end - pos);
        if (end < n) {
            if (all[end] == '\r' && end + 1 < n && all[end + 1] == '\n')
                line.eol = "\r\n";
            else
                line.eol = QByteArray(1, all[end]);
            if (!eolSeen) {
                p.eol = line.eol;
                eolSeen = true;
            }
        }
        // The position moves past the line end (0, 1 or 2 bytes), so a CRLF is consumed as one
        // line end and does not leave an empty line.
        pos = end + line.eol.size();
        classify(line, p.latin1);
        p.lines.append(line);
    }
    return p;
}

void TJyIniFile::save(const Parsed &p) const
{
    // What could not be read would be lost by writing the file anew.
    if (!p.readError.isEmpty())
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName));
    QByteArray out = p.bom;
    for (const Line &line : p.lines)
        out += line.raw + line.eol;
    if (!jy::savewhole(m_fileName, out))
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName));
}

// The new line is classified at once, so a findKey call made after the insert already sees the new
// section header or entry.
int TJyIniFile::insertAfter(Parsed &p, int at, const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    if (at >= 0) {
        // The line before gets an end if it had none (it was the last). The new line takes
        // that end: whatever followed it follows the same end as before, so a bare CR never
        // lands before a LF to fuse with it, and no other line changes.
        if (p.lines[at].eol.isEmpty())
            p.lines[at].eol = p.eol;
        line.eol = p.lines[at].eol;
    } else {
        line.eol = p.eol;
    }
    classify(line, p.latin1);
    p.lines.insert(at + 1, line);
    return at + 1;
}

int TJyIniFile::findSection(const Parsed &p, const QString &Section)
{
    for (int i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Line::Section && sameName(p.lines[i].name, Section))
            return i;
    return -1;
}

// The search stops at the next header, so a second header with the same name later in the file is
// never searched, and the first of two duplicate keys wins.
int TJyIniFile::findKey(const Parsed &p, int sectionLine, const QString &Key)
{
    for (int i = sectionLine + 1; i < p.lines.size(); ++i) {
        const Line &l = p.lines[i];
        if (l.kind == Line::Section)
            break;
        if (l.kind == Line::Entry && sameName(l.name, Key))
            return i;
    }
    return -1;
}

QString TJyIniFile::ReadString(const QString &Section, const QString &Key,
                               const QString &Default) const
{
    const Parsed p = load();
    const int s = findSection(p, Section);
    if (s < 0)
        return Default;
    const int k = findKey(p, s, Key);
    return k < 0 ? Default : p.lines[k].value;
}

// Examples: " -12 " gives -12, "0x10" gives 16, and "-0xFFFFFFFF" reads the pattern as -1 and
// negates it to 1. "-2147483648" passes the 0x80000000 limit and gives INT32_MIN, but "2147483648"
// fails the final range test. "--1", "0x", "+-1" and non-ASCII digits are all rejected.
bool TJyIniFile::ParseInteger(const QString &text, int &value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    if (t.isEmpty() || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        return false;
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
            return false;
        const qulonglong u = digits.toULongLong(&ok, 16);
        // Hexadecimal takes the 32-bit pattern, so 0xFFFFFFFF reads as -1.
        if (!ok || u > 0xFFFFFFFFull)
            return false;
        v = qlonglong(qint32(quint32(u)));
    } else {
        for (QChar c : t)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        v = t.toLongLong(&ok, 10);
        if (!ok || v > 0x80000000ll)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int(v);
    return true;
}

// A missing key reads as an empty string, which fails to parse and so gives Default, as does text
// such as "abc".
int TJyIniFile::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    int v = 0;
    return ParseInteger(ReadString(Section, Key, QString()), v) ? v : Default;
}

// Any nonzero integer is true, and text that is not an integer (for example "yes") gives Default.
bool TJyIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const
{
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TJyIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    Parsed p = load();
    // Line breaks are flattened and blanks are trimmed because classify trims values on reading,
    // so the stored value reads back exactly as it was written.
    const QString value = oneLine(Value).trimmed();
    int s = findSection(p, Section);
    if (s < 0) {
        // The header goes after the last line; in an empty file this index is -1, so the header
        // becomes the first line.
        s = insertAfter(p, int(p.lines.size()) - 1,
                        encode(QLatin1Char('[') + oneLine(Section) + QLatin1Char(']'), p.latin1));
    }
    const int k = findKey(p, s, Key);
    if (k >= 0) {
        Line &l = p.lines[k];
        // Keep the key as the file spells it; only the value changes.
        const QString text = decode(l.raw, p.latin1);
        // Everything up to the '=' and the blanks after it is kept, including any indentation. For
        // example, "  Size =  10" written with "20" becomes "  Size =  20".
        qsizetype start = text.indexOf(QLatin1Char('=')) + 1;
        while (start < text.size() && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
            ++start;
        l.raw = encode(text.left(start) + value, p.latin1);
        classify(l, p.latin1);
    } else {
        // After the section's last entry, so blank lines and comments before the next
        // section stay where they are.
        int at = s;
        for (int i = s + 1; i < p.lines.size() && p.lines[i].kind != Line::Section; ++i)
            if (p.lines[i].kind == Line::Entry)
                at = i;
        insertAfter(p, at, encode(oneLine(Key).trimmed() + QLatin1Char('=') + value, p.latin1));
    }
    save(p);
}

void TJyIniFile::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

// Repeated names are dropped without regard to case, and the first spelling found is the one
// listed.
QStringList TJyIniFile::ReadSections() const
{
    const Parsed p = load();
    QStringList out;
    for (const Line &l : p.lines)
        if (l.kind == Line::Section && !out.contains(l.name, Qt::CaseInsensitive))
            out.append(l.name);
    return out;
}

// Only the first header with this name is used. For each key the first occurrence decides: if it
// is empty, the key is left out even when a later duplicate has a value.
QStringList TJyIniFile::ReadSectionValues(const QString &Section) const
{
    const Parsed p = load();
    QStringList out;
    const int s = findSection(p, Section);
    if (s < 0)
        return out;
    QStringList seen;
    for (int i = s + 1; i < p.lines.size() && p.lines[i].kind != Line::Section; ++i) {
        const Line &l = p.lines[i];
        if (l.kind != Line::Entry || seen.contains(l.name, Qt::CaseInsensitive))
            continue;
        seen.append(l.name);
        if (!l.value.isEmpty())
            out.append(l.name + QLatin1Char('=') + l.value);
    }
    return out;
}
