#pragma once
// The viewer's 19 remembered values and how they go to and from the profile.
// The main window reads them once at start-up and writes them once at close;
// in between each value lives with its owner (main window, engine, display,
// audio output, network session).
//
// The DVR password is not among them on purpose: a secret is never stored in
// the clear, so the login dialog asks for it in every run.
#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace quillo {

inline constexpr const char* kSettingsSection = "Quillo Viewer";
inline constexpr int kSettingsKeyCount = 19;
// The key names in the order they are read and written.
extern const char* const kSettingsKeys[kSettingsKeyCount];

// Private-network addresses only: a fresh install never reaches out anywhere
// until the user types a real address.
inline constexpr const char* kDefaultDvrAddress = "192.168.1.100";
inline constexpr const char* kDefaultLookupAddress = "192.168.1.200";
inline constexpr int kDefaultDvrPort = 8841;
inline constexpr int kDefaultLookupPort = 1800;
inline constexpr const char* kDefaultDvrName = "DVR000";
inline constexpr const char* kDefaultTimeFormat = "%Y/%m/%d %H:%M:%S";

// $HOME/ZkCapture: the default folder for snapshots and local recordings.
std::string DefaultCapturePath();

struct ViewerSettings {
    std::string capturePath = DefaultCapturePath();  // "Capture Path"
    int alwaysOnTop = 0;                             // "AlwaysOnTop"
    int showTime = 1;                                // "Show Time"
    int videoWidth = 640;                            // "Video Width"
    int videoHeight = 448;                           // "Video Height"
    int repeat = 0;                                  // "Repeat"
    std::string timeFormat = kDefaultTimeFormat;     // "Time Format"
    int volume = 32768;                              // "Volume"
    int mute = 0;                                    // "Mute"
    std::string ipAddress = kDefaultDvrAddress;      // "IP Address"
    int port = kDefaultDvrPort;                      // "Port"
    int dynamicIp = 0;                               // "DynamicIp"
    int useDDraw = 0;                                // "Use DDraw"
    int autoReconnection = 1;                        // "Auto Reconnection"
    int timeoutSeconds = 7;                          // "Timeout"
    std::string ddnsIp = kDefaultLookupAddress;      // "Ddns Ip"
    int ddnsPort = kDefaultLookupPort;               // "Ddns Port"
    std::string localRecordingPath = DefaultCapturePath();  // "Local Recording Path"
    std::string dvrName = kDefaultDvrName;           // "DvrName"
};

// Every key read with its default; values are taken as they stand, without
// range checks (a "Video Width" of 100 gives a narrow window, a "Timeout" of 0
// a zero time-out).
void LoadSettings(const IniFile& profile, ViewerSettings& settings);
// Every key written in order. The volume is stored as its low 16 bits, which
// is what the audio output reports.
void SaveSettings(IniFile& profile, const ViewerSettings& settings);

// The same against a file: load reads it (a missing file gives the defaults),
// save keeps whatever else the file holds. Save returns false when the file
// cannot be written; the values are then lost, which nobody is told about.
void LoadSettingsFile(const std::string& path, ViewerSettings& settings);
bool SaveSettingsFile(const std::string& path, const ViewerSettings& settings);

// The network session keeps the time-out in milliseconds; the profile in seconds.
inline uint32_t TimeoutSecondsToMs(int seconds) { return static_cast<uint32_t>(seconds) * 1000u; }
inline int TimeoutMsToSeconds(uint32_t ms) { return static_cast<int>(ms / 1000u); }

}  // namespace quillo
