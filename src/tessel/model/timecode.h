#pragma once
// Timecode and clip-number text of the editors.
//
// A timecode is four packed-BCD bytes (hours, minutes, seconds, frames, tens in the
// high nibble) shown as the 11 characters "hh:mm:ss:ff". No range is tested in either
// direction, so any four bytes survive a round trip through the text; a nibble of 10
// to 15 shows as the character with code 58 to 63 (":" to "?").

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

using TTimecode = std::array<std::uint8_t, 4>;

inline constexpr int timecodelength = 11; // "hh:mm:ss:ff"

// "0" plus each nibble in the two digit places of its field; the colons stay.
QString timecodetext(const TTimecode &tc);

// At most 11 characters of the text laid over "00:00:00:00"; byte k is built from
// the low four bits of the characters at places 3k and 3k + 1, so a blank reads as
// 0 and the colon places are never read.
TTimecode timecodebytes(const QString &text);

// The bytes of a field that was loaded from `loaded`, showed `shown` and now reads
// `text`: a field (hours, minutes, seconds, frames) whose two characters still read
// as shown keeps its loaded byte, an edited one is converted from the text. An edit
// control that cannot show a nibble above 9 thus writes back what it was given.
TTimecode timecodeedited(const TTimecode &loaded, const QString &shown, const QString &text);

// An integer typed in a text field: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x". Nothing else may follow.
// nullopt for any other text and for a number outside the signed 32-bit range
// (eight hexadecimal digits are taken as a 32-bit pattern).
std::optional<std::int32_t> textinteger(const QString &text);

// Clip numbers: unsigned 16-bit, shown in decimal without leading zeros.
QString cliptext(std::uint16_t clip);
// A text that is no integer is stored as 1. Other numbers are split into a high
// byte (low 8 bits of n / 256, truncated) and a low byte (low 8 bits of n % 256,
// the remainder taking the sign of n): 0 to 65535 give themselves, larger numbers
// their low 16 bits, -1 gives 255.
std::uint16_t clipnumber(const QString &text);
