/*
 * Converts between timecode texts and frame counts for each frame-rate code, and steps or
 * subtracts timecodes. Every operation goes through a frame count: str2frms reads a text, wrap
 * keeps counts within one day, and frms2str writes the text back. Drop-frame counting removes two
 * labels per minute on reading and restores them on writing.
 */
#include "JyeTCode.h"

namespace {

struct Rate {
    int fps;   // nominal frames per second
    bool drop; // frames 00 and 01 skipped at each minute not divisible by ten
};

Rate rateof(std::uint8_t standard)
{
    switch (standard) {
    case 1: return {25, false};
    case 2: return {24, false};
    case 3: return {30, true};
    default: return {30, false};
    }
}

// Drop-frame at 30: 17982 frames per ten minutes, 1798 in each minute after the first.
constexpr std::int64_t dfTenMinutes = 17982;
constexpr std::int64_t dfMinute = 1798;

std::int64_t framesperday(Rate r)
{
    return r.drop ? dfTenMinutes * 6 * 24 : std::int64_t(r.fps) * 86400;
}

std::int32_t wrap(std::int64_t frames, Rate r)
{
    const std::int64_t day = framesperday(r);
    // The second modulo lifts a negative remainder into range, so -1 becomes the day's last frame.
    return std::int32_t(((frames % day) + day) % day);
}

int digitat(const std::uint8_t *s, int pos)
{
    // Byte 0 is the length, so a null text, or a place at or past the length, reads as 0.
    if (!s || pos >= s[0])
        return 0;
    const std::uint8_t c = s[pos + 1];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

int fieldat(const std::uint8_t *s, int pos) { return digitat(s, pos) * 10 + digitat(s, pos + 1); }

void puttext(std::uint8_t *result, int h, int m, int s, int f)
{
    const int fields[4] = {h, m, s, f};
    result[0] = 11;
    std::uint8_t *p = result + 1;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *p++ = ':';
        *p++ = std::uint8_t('0' + fields[i] / 10);
        *p++ = std::uint8_t('0' + fields[i] % 10);
    }
}

std::int32_t step(const std::uint8_t *source, int by, std::uint8_t standard)
{
    return wrap(std::int64_t(str2frms(source, standard)) + by, rateof(standard));
}

} // namespace

extern "C" {

std::uint8_t *frms2str(std::uint8_t *result, std::int32_t frames, std::uint8_t standard)
{
    if (!result)
        return result;
    const Rate r = rateof(standard);
    std::int64_t n = wrap(frames, r);
    if (r.drop) {
        // Put the skipped labels back, then count as at 30.
        const std::int64_t tens = n / dfTenMinutes, rest = n % dfTenMinutes;
        // Each full ten-minute block skipped 18 labels, and each later minute in a block skipped
        // 2. Example: count 1800 gives (1800 - 2) / 1798 = 1, so n = 1802, written 00:01:00:02.
        n += 18 * tens + (rest >= 2 ? 2 * ((rest - 2) / dfMinute) : 0);
    }
    const std::int64_t fps = r.fps;
    puttext(result, int(n / (fps * 3600)), int(n / (fps * 60) % 60), int(n / fps % 60), int(n % fps));
    return result;
}

std::int32_t str2frms(const std::uint8_t *source, std::uint8_t standard)
{
    const Rate r = rateof(standard);
    const std::int64_t h = fieldat(source, 0), m = fieldat(source, 3), s = fieldat(source, 6),
                       f = fieldat(source, 9);
    std::int64_t n = ((h * 60 + m) * 60 + s) * r.fps + f;
    if (r.drop) {
        const std::int64_t minutes = h * 60 + m;
        // 00:01:00:02 gives 1802 - 2 = 1800. A skipped label such as 00:01:00:00 gives 1798, the
        // same count as 00:00:59:28.
        n -= 2 * (minutes - minutes / 10);
    }
    // Hours up to 99 can pass a day, so this count is wrapped too.
    return wrap(n, r);
}

std::uint8_t *inctcstr(std::uint8_t *result, const std::uint8_t *source, std::uint8_t standard)
{
    return frms2str(result, step(source, 1, standard), standard);
}

std::uint8_t *dectcstr(std::uint8_t *result, const std::uint8_t *source, std::uint8_t standard)
{
    return frms2str(result, step(source, -1, standard), standard);
}

std::int32_t subfrms(std::int32_t a, std::int32_t b, std::uint8_t standard)
{
    return wrap(std::int64_t(a) - b, rateof(standard));
}

}
