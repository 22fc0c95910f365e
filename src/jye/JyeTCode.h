#pragma once
// Timecode arithmetic of the maker's keyboards, on timecode texts held as
// strings with a length byte (256-byte buffers, byte 0 the length) and on
// frame counts. Frame-rate code: 0 = 30 frames/s non-drop, 1 = 25, 2 = 24,
// 3 = 30 drop-frame (29.97); any other code counts as 0. Every count wraps at
// 24 hours in both directions; every result text has the form "00:00:00:00".

#include <cstdint>

#if defined(JYETCODE_BUILDING)
#define JYETCODE_API __attribute__((visibility("default")))
#else
#define JYETCODE_API
#endif

extern "C" {

// result := the timecode of frame count `frames` (any value, taken modulo a day).
JYETCODE_API std::uint8_t *frms2str(std::uint8_t *result, std::int32_t frames, std::uint8_t standard);
// The frame count of a timecode text, 0 up to a day less one frame; a place that
// holds no digit reads as 0.
JYETCODE_API std::int32_t str2frms(const std::uint8_t *source, std::uint8_t standard);
// result := source one frame later or earlier; result may be source itself.
JYETCODE_API std::uint8_t *inctcstr(std::uint8_t *result, const std::uint8_t *source, std::uint8_t standard);
JYETCODE_API std::uint8_t *dectcstr(std::uint8_t *result, const std::uint8_t *source, std::uint8_t standard);
// a minus b as a frame count of the day.
JYETCODE_API std::int32_t subfrms(std::int32_t a, std::int32_t b, std::uint8_t standard);

}
