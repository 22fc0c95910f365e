#pragma once
// The products the downloader serves: combo box items, page geometry and the
// prefix of the firmware file proposed for each.

#include <array>

struct TProduct {
    const char *item;      // combo box text, shown exactly so
    int pagesize;          // bytes per device page
    int pagecount;         // pages in the image
    const char *prefix;    // default firmware file name before the pattern
};

inline constexpr std::array<TProduct, 14> products{{
    {"0: TESSEL  Remote Kbd ", 128, 120, "TESSEL"},
    {"1: Halvo-1Monitor Control  Unit", 128, 120, "Monitor"},
    {"2: Rimba-1 Orvel-Link Panel", 256, 120, "Rimba-1"},
    {"3: Sarvik", 256, 160, "sarvik"},
    {"4: Parro2", 256, 120, "parro2"},
    {"5: Dulmo2", 256, 120, "Dulmo"},
    {"6: Kiffa", 256, 120, "kiffa"},
    {"7: Vondrik", 256, 120, "vondrik"},
    {"8: Skelder", 256, 120, "Skelder"},
    {"9: Gorsa", 512, 64, "gorsa"},
    {"10:Ulva-5", 256, 120, "zendrel"},
    {"11:TESSEL-USB", 256, 120, "tessel-usb"},
    {"12:yyy", 256, 120, "yyy"},
    {"13: Fyrn", 128, 120, "fyrn"},
}};

inline constexpr int maxpagesize = 512;
