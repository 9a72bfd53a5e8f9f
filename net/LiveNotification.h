#pragma once
// What the live side tells its owner from its threads, numbered as the main window's
// messages are (the receiver takes them over to its own thread).
#include <cstdint>

namespace quillo {

enum class LiveNotification : uint32_t {
    kStatus = 10856,            // a status report arrived
    kServerDisconnect = 10857,  // the DVR announced a disconnect
    kNoResponse = 10858,        // silence, auto reconnection off; the session's thread ended
    kSessionEnded = 10859,      // lookup or login failed; the session's thread ended
    kRecordingFailed = 10860,   // a local recording ended by itself: its file could not be written
};

}  // namespace quillo
