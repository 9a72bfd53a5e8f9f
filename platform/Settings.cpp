#include "platform/Settings.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quillo {

const char* const kSettingsKeys[kSettingsKeyCount] = {
    "Capture Path", "AlwaysOnTop",  "Show Time", "Video Width", "Video Height",
    "Repeat",       "Time Format",  "Volume",    "Mute",        "IP Address",
    "Port",         "DynamicIp",    "Use DDraw", "Auto Reconnection",
    "Timeout",      "Ddns Ip",      "Ddns Port", "Local Recording Path", "DvrName",
};

std::string DefaultCapturePath() {
    const char* home = std::getenv("HOME");
    std::string folder;
    if (home && home[0] == '/') {
        folder = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        folder = pw->pw_dir;
    } else {
        folder = "/tmp";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == "/") return "/ZkCapture";
    return folder + "/ZkCapture";
}

void LoadSettings(const IniFile& p, ViewerSettings& s) {
    const ViewerSettings d;
    const char* sec = kSettingsSection;
    s.capturePath = p.GetString(sec, "Capture Path", d.capturePath);
    s.alwaysOnTop = p.GetInt(sec, "AlwaysOnTop", d.alwaysOnTop);
    s.showTime = p.GetInt(sec, "Show Time", d.showTime);
    s.videoWidth = p.GetInt(sec, "Video Width", d.videoWidth);
    s.videoHeight = p.GetInt(sec, "Video Height", d.videoHeight);
    s.repeat = p.GetInt(sec, "Repeat", d.repeat);
    s.timeFormat = p.GetString(sec, "Time Format", d.timeFormat);
    s.volume = p.GetInt(sec, "Volume", d.volume);
    s.mute = p.GetInt(sec, "Mute", d.mute);
    s.ipAddress = p.GetString(sec, "IP Address", d.ipAddress);
    s.port = p.GetInt(sec, "Port", d.port);
    s.dynamicIp = p.GetInt(sec, "DynamicIp", d.dynamicIp);
    s.useDDraw = p.GetInt(sec, "Use DDraw", d.useDDraw);
    s.autoReconnection = p.GetInt(sec, "Auto Reconnection", d.autoReconnection);
    s.timeoutSeconds = p.GetInt(sec, "Timeout", d.timeoutSeconds);
    s.ddnsIp = p.GetString(sec, "Ddns Ip", d.ddnsIp);
    s.ddnsPort = p.GetInt(sec, "Ddns Port", d.ddnsPort);
    s.localRecordingPath = p.GetString(sec, "Local Recording Path", d.localRecordingPath);
    s.dvrName = p.GetString(sec, "DvrName", d.dvrName);
}

void SaveSettings(IniFile& p, const ViewerSettings& s) {
    const char* sec = kSettingsSection;
    p.WriteString(sec, "Capture Path", s.capturePath);
    p.WriteInt(sec, "AlwaysOnTop", s.alwaysOnTop);
    p.WriteInt(sec, "Show Time", s.showTime);
    p.WriteInt(sec, "Video Width", s.videoWidth);
    p.WriteInt(sec, "Video Height", s.videoHeight);
    p.WriteInt(sec, "Repeat", s.repeat);
    p.WriteString(sec, "Time Format", s.timeFormat);
    p.WriteInt(sec, "Volume", s.volume & 0xFFFF);
    p.WriteInt(sec, "Mute", s.mute);
    p.WriteString(sec, "IP Address", s.ipAddress);
    p.WriteInt(sec, "Port", s.port);
    p.WriteInt(sec, "DynamicIp", s.dynamicIp);
    p.WriteInt(sec, "Use DDraw", s.useDDraw);
    p.WriteInt(sec, "Auto Reconnection", s.autoReconnection);
    p.WriteInt(sec, "Timeout", s.timeoutSeconds);
    p.WriteString(sec, "Ddns Ip", s.ddnsIp);
    p.WriteInt(sec, "Ddns Port", s.ddnsPort);
    p.WriteString(sec, "Local Recording Path", s.localRecordingPath);
    p.WriteString(sec, "DvrName", s.dvrName);
}

void LoadSettingsFile(const std::string& path, ViewerSettings& settings) {
    IniFile profile(path);
    profile.Load();
    LoadSettings(profile, settings);
}

bool SaveSettingsFile(const std::string& path, const ViewerSettings& settings) {
    IniFile profile(path);
    // An unreadable file is not overwritten blindly: what else it holds would be lost.
    if (!profile.Load()) return false;
    SaveSettings(profile, settings);
    return profile.Save();
}

}  // namespace quillo
