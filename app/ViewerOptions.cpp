#include "app/ViewerOptions.h"

#include "app/Language.h"
#include "platform/IniFile.h"

namespace quillo {

bool LoadKeepAspect(const std::string& profilePath) {
    IniFile profile(profilePath);
    if (!profile.Load()) return false;
    return profile.GetInt(kLanguageSection, kKeepAspectKey, 0) != 0;
}

bool SaveKeepAspect(const std::string& profilePath, bool on) {
    IniFile profile(profilePath);
    // An unreadable profile is not overwritten: what else it holds would be lost.
    if (!profile.Load()) return false;
    profile.WriteInt(kLanguageSection, kKeepAspectKey, on ? 1 : 0);
    return profile.Save();
}

}  // namespace quillo
