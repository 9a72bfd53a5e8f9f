/*
 * Moves the viewer's settings between a ViewerSettings and an ini file, and works out the default
 * capture folder. Both directions walk kSettingsTable, whose member pointers say which field a key
 * fills, so a new table row is loaded and saved without changes here.
 */
#include "platform/Settings.h"

#include <cstdio>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quillo {

std::string DefaultCapturePath() {
    const char* home = std::getenv("HOME");
    std::string folder;
    // A relative or unset HOME is passed over for the password database, and /tmp is the last
    // resort.
    if (home && home[0] == '/') {
        folder = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        folder = pw->pw_dir;
    } else {
        folder = "/tmp";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Appending to the root as below would give "//ZkCapture".
    if (folder == "/") return "/ZkCapture";
    return folder + "/ZkCapture";
}

void LoadSettings(const IniFile& p, ViewerSettings& s) {
    // Defaults come from a fresh object, not from s, so a key without a value does not keep what s
    // held before.
    const ViewerSettings d;
    for (const SettingsKey& k : kSettingsTable) {
        if (k.text) {
            s.*k.text = p.GetString(kSettingsSection, k.name, d.*k.text);
        } else {
            s.*k.number = p.GetInt(kSettingsSection, k.name, d.*k.number);
        }
    }
}

void SaveSettings(IniFile& p, const ViewerSettings& s) {
    for (const SettingsKey& k : kSettingsTable) {
        if (k.text) {
            p.WriteString(kSettingsSection, k.name, s.*k.text);
        } else if (k.number == &ViewerSettings::volume) {
            // Masking wraps rather than clamps: 32768 stays 32768, but 65536 is stored as 0.
            p.WriteInt(kSettingsSection, k.name, s.volume & 0xFFFF);
        } else {
            p.WriteInt(kSettingsSection, k.name, s.*k.number);
        }
    }
}

void LoadSettingsFile(const std::string& path, ViewerSettings& settings) {
    IniFile profile(path);
    std::string reason;
    if (!profile.Load(&reason)) {
        // The window has no place for this; whoever started the viewer from a
        // terminal learns why the settings are gone.
        std::fprintf(stderr, "quillo-viewer: settings file %s: %s; starting with the defaults\n", path.c_str(),
                     reason.c_str());
    }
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
