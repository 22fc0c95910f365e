/*
 * Converts between four packed timecode bytes, two decimal digits per byte, and their 11-character
 * text. It also parses integers and clip numbers from typed text. Text is first padded or cut to
 * 11 characters, and the digit pairs sit at positions 0, 3, 6 and 9.
 */
#include "timecode.h"

namespace {

const QString blanktimecode = QStringLiteral("00:00:00:00");

// The text as the conversion sees it: exactly 11 characters.
QString overlaid(const QString &text)
{
    // Short text keeps the rest of the blank, so "12:3" reads as "12:30:00:00". Longer text is cut
    // at 11 characters.
    QString s = blanktimecode;
    const qsizetype n = std::min<qsizetype>(text.size(), timecodelength);
    for (qsizetype i = 0; i < n; ++i)
        s[i] = text[i];
    return s;
}

std::uint8_t pairbyte(const QString &s, int k)
{
    // Keeps only the low four bits of each character. Pair 1 of "12:34:56:78" gives 0x34, and the
    // separators are never read.
    return std::uint8_t((s[3 * k].unicode() & 0x0F) << 4 | (s[3 * k + 1].unicode() & 0x0F));
}

int hexdigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString timecodetext(const TTimecode &tc)
{
    QString s = blanktimecode;
    for (int k = 0; k < 4; ++k) {
        // Adds each nibble to '0': the byte 0x59 prints as "59".
        s[3 * k] = QChar(char16_t('0' + (tc[std::size_t(k)] >> 4)));
        s[3 * k + 1] = QChar(char16_t('0' + (tc[std::size_t(k)] & 0x0F)));
    }
    return s;
}

TTimecode timecodebytes(const QString &text)
{
    const QString s = overlaid(text);
    TTimecode tc{};
    for (int k = 0; k < 4; ++k)
        tc[std::size_t(k)] = pairbyte(s, k);
    return tc;
}

TTimecode timecodeedited(const TTimecode &loaded, const QString &shown, const QString &text)
{
    const QString was = overlaid(shown);
    const QString now = overlaid(text);
    TTimecode tc = loaded;
    for (int k = 0; k < 4; ++k) {
        // Re-packs only the pairs whose text changed. Bytes under untouched pairs keep their
        // loaded value, even one that would not print back the same. Example: shown "10:00:00:00"
        // and typed "10:30:00:00" change only byte 1, to 0x30.
        if (now[3 * k] != was[3 * k] || now[3 * k + 1] != was[3 * k + 1])
            tc[std::size_t(k)] = pairbyte(now, k);
    }
    return tc;
}

// Accepts leading spaces, one sign, then "$", "x" or "0x" for hexadecimal. Any other trailing
// character, including a space, rejects the text. Up to eight significant hex digits are kept as a
// 32-bit pattern: "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1. Decimal 2147483648 passes the loop, but
// only its negated form fits, as INT32_MIN.
std::optional<std::int32_t> textinteger(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt;
    std::int64_t value = 0;
    int digits = 0;
    for (; i < n; ++i) {
        const int d = hexdigit(text[i]);
        if (d < 0 || d >= base)
            return std::nullopt;
        if (base == 16 && value == 0 && d == 0)
            continue; // leading zeros do not count against the eight digits
        value = value * base + d;
        ++digits;
        if ((base == 10 && value > std::int64_t(INT32_MAX) + 1) || (base == 16 && digits > 8))
            return std::nullopt;
    }
    if (base == 16)
        value = std::int32_t(std::uint32_t(value)); // a 32-bit pattern
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(value);
}

QString cliptext(std::uint16_t clip)
{
    return QString::number(clip);
}

std::uint16_t clipnumber(const QString &text)
{
    // Unparsable text gives clip 1. The value is folded to 16 bits through its quotient and
    // remainder by 256. For 70000 that gives 4464. For -1 the quotient is 0 and the remainder -1
    // keeps its low byte, giving 255.
    const std::int64_t n = textinteger(text).value_or(1);
    const auto high = std::uint8_t(std::uint64_t(n / 256) & 0xFF);
    const auto low = std::uint8_t(std::uint64_t(n % 256) & 0xFF);
    return std::uint16_t(high << 8 | low);
}
