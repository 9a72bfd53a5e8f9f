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
    std::string capturePath = DefaultCapturePath();
    int alwaysOnTop = 0;
    int showTime = 1;
    int videoWidth = 640;
    int videoHeight = 448;
    int repeat = 0;
    std::string timeFormat = kDefaultTimeFormat;
    int volume = 32768;
    int mute = 0;
    std::string ipAddress = kDefaultDvrAddress;
    int port = kDefaultDvrPort;
    int dynamicIp = 0;
    int useDDraw = 0;
    int autoReconnection = 1;
    int timeoutSeconds = 7;
    std::string ddnsIp = kDefaultLookupAddress;
    int ddnsPort = kDefaultLookupPort;
    std::string localRecordingPath = DefaultCapturePath();
    std::string dvrName = kDefaultDvrName;
};

// The profile's keys, in the order they are read and written, and the value
// each one holds. The defaults are those of a default-constructed ViewerSettings.
struct SettingsKey {
    const char* name;
    std::string ViewerSettings::*text;  // exactly one of text and number is set
    int ViewerSettings::*number;
};
inline constexpr int kSettingsKeyCount = 19;
inline constexpr SettingsKey kSettingsTable[kSettingsKeyCount] = {
    {"Capture Path", &ViewerSettings::capturePath, nullptr},
    {"AlwaysOnTop", nullptr, &ViewerSettings::alwaysOnTop},
    {"Show Time", nullptr, &ViewerSettings::showTime},
    {"Video Width", nullptr, &ViewerSettings::videoWidth},
    {"Video Height", nullptr, &ViewerSettings::videoHeight},
    {"Repeat", nullptr, &ViewerSettings::repeat},
    {"Time Format", &ViewerSettings::timeFormat, nullptr},
    {"Volume", nullptr, &ViewerSettings::volume},
    {"Mute", nullptr, &ViewerSettings::mute},
    {"IP Address", &ViewerSettings::ipAddress, nullptr},
    {"Port", nullptr, &ViewerSettings::port},
    {"DynamicIp", nullptr, &ViewerSettings::dynamicIp},
    {"Use DDraw", nullptr, &ViewerSettings::useDDraw},
    {"Auto Reconnection", nullptr, &ViewerSettings::autoReconnection},
    {"Timeout", nullptr, &ViewerSettings::timeoutSeconds},
    {"Ddns Ip", &ViewerSettings::ddnsIp, nullptr},
    {"Ddns Port", nullptr, &ViewerSettings::ddnsPort},
    {"Local Recording Path", &ViewerSettings::localRecordingPath, nullptr},
    {"DvrName", &ViewerSettings::dvrName, nullptr},
};

namespace detail {
struct SettingsKeyNames {
    const char* names[kSettingsKeyCount];
};
inline constexpr SettingsKeyNames kSettingsKeyNames = [] {
    SettingsKeyNames n{};
    for (int i = 0; i < kSettingsKeyCount; ++i) n.names[i] = kSettingsTable[i].name;
    return n;
}();
}  // namespace detail
// The key names alone, in the same order.
inline constexpr const char* const (&kSettingsKeys)[kSettingsKeyCount] = detail::kSettingsKeyNames.names;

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
