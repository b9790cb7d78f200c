#pragma once

#include "platform/component/Guid.h"

// The test band's class, and what the tests read from the library beside its five entry
// points.
inline constexpr com::Guid CLSID_TestBand =
    com::Guid::literal("{5E1B3C2A-0D4F-4A6B-9C8D-7E6F5A4B3C21}");

// Its window: a line edit and a button.
inline constexpr const char* kTestBandEditName = "testband.edit";
inline constexpr const char* kTestBandButtonName = "testband.button";

// What GetBandInfo answers.
inline constexpr int kTestBandMinWidth = 200;
inline constexpr int kTestBandMinHeight = 24;
inline constexpr int kTestBandActualWidth = 320;
inline constexpr int kTestBandMaxHeight = 40;

// DV_TESTBAND_FAIL=SetSite makes SetSite refuse its site.
inline constexpr const char* kTestBandFailVariable = "DV_TESTBAND_FAIL";

extern "C" {
// Every call the host made, one line each, since the library was loaded or the log cleared.
using TestBandLogFn = const char* (*)();
using TestBandClearLogFn = void (*)();
}
