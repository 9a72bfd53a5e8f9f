#pragma once
// Rules for the folders the user picks for snapshots and recordings. A valid
// path is absolute ("/" first); every component after the root must pass
// IsValidFolderName, and a trailing "/" is refused.
#include <string>
#include <string_view>

namespace quillo {

// False for a name that is empty, has a tab, space or "." first or last, or
// holds any of " * / : < > ? \ | inside.
bool IsValidFolderName(std::string_view name);

// What MakeFolderPath and ValidateFolder found; kFolderOk is the one success.
enum FolderResult : int {
    kFolderOk = 0,
    kFolderDeclined = -1,   // the user did not want the folder created
    kFolderInvalid = 1,
    kFolderNotCreated = 2,
};

// checkOnly: only the rules above. Otherwise also creates each missing level
// from the root down (existing levels are no error); the levels made before a
// failing one stay.
FolderResult MakeFolderPath(const std::string& path, bool checkOnly);

// How ValidateFolder talks to the user; the folder browser passes message boxes.
class FolderPrompts {
public:
    virtual ~FolderPrompts() = default;
    // A Yes/No question; true only for Yes.
    virtual bool Ask(const std::string& text) = 0;
    // A warning with an OK button.
    virtual void Warn(const std::string& text) = 0;
};

// kFolderOk when the folder exists or was created. Shows its own messages
// through prompts.
FolderResult ValidateFolder(const std::string& path, FolderPrompts& prompts);

std::string FolderQuestionText(const std::string& path);
std::string FolderInvalidText(const std::string& path);
std::string FolderNotCreatedText(const std::string& path);

}  // namespace quillo
