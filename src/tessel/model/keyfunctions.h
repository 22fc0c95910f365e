#pragma once
// The three constant key-function tables: what each function code of a key is
// called, how it is described and the fill colour of a key that holds it.

#include <array>
#include <cstdint>
#include <span>

#include <QColor>
#include <QString>

using TColor = std::uint32_t; // 0xRRGGBB

// The platform's colour names used by the tables.
namespace keycolours {
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clMaroon = 0x800000;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x808000;
inline constexpr TColor clYellow = 0xFFFF00;
inline constexpr TColor clBlue = 0x0000FF;
inline constexpr TColor clNavy = 0x000080;
inline constexpr TColor clTeal = 0x008080;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clWhite = 0xFFFFFF;
} // namespace keycolours

inline QColor toQColor(TColor c)
{
    return QColor::fromRgb(QRgb(0xFF000000u | c));
}

struct TKeyFunction {
    static constexpr int captionCapacity = 8;
    static constexpr int descriptionCapacity = 31;

    std::uint16_t code;
    const char *caption;      // at most 8 characters
    const char *description;  // at most 31 characters
    TColor colour;            // lit fill colour of the key

    QString captiontext() const { return QString::fromLatin1(caption); }
    QString descriptiontext() const { return QString::fromLatin1(description); }
};

extern const std::array<TKeyFunction, 161> machinefunctions; // keyboard type 0
extern const std::array<TKeyFunction, 50> monitorfunctions;  // keyboard type 1
extern const std::array<TKeyFunction, 33> macrofunctions;    // macro slots A..H

// Table of a list kind: 0 machine, 1 monitor, 129 macro; empty for anything else.
std::span<const TKeyFunction> functiontable(int listkind);

// Row of a code: the last row that holds it, or -1 when none does.
int findfunctionrow(std::span<const TKeyFunction> table, int code);
// The row a key with this code is drawn from: its row, else row 0.
// An empty table has no row; callers check first.
const TKeyFunction &keyfunction(std::span<const TKeyFunction> table, int code);

// Caption of a macro code: the last macro row's caption, else the code in decimal.
QString macroname(int number);
