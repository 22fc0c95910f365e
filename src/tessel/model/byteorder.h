#pragma once
// Explicit byte order for the fixed layouts of images, records and files.

#include <cstddef>
#include <cstdint>

namespace byteorder {

inline std::uint32_t getle32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
           | std::uint32_t(p[3]) << 24;
}

inline void setle32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

inline std::uint16_t getbe16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

inline void setbe16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

} // namespace byteorder
