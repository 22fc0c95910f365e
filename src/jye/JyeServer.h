#pragma once
// Machine-control binding of the maker's keyboards: one Sony 9-pin command
// with time data, sent to the machine on a serial port.

#include <cstdint>

#if defined(JYESERVER_BUILDING)
#define JYESERVER_API __attribute__((visibility("default")))
#else
#define JYESERVER_API
#endif

extern "C" {

// Sends 24 mcncmd ff ss mm hh checksum (the time data in BCD from the
// 11-character text tc, "hh:mm:ss:ff") to the machine on port mcnparam at
// 38400 8O1 and waits briefly for its answer. Nothing is returned; a port that
// cannot be opened, a failed write, a refusal or no answer leaves one line on
// standard error. Needs the caller's Qt application for the wait.
JYESERVER_API void ZeRuvadu_McnCommandWithTC(std::uint8_t mcnparam, std::uint8_t mcncmd, const char *tc);

}
