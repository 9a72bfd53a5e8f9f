#pragma once
// Rules for the folders the user picks for snapshots and recordings. A valid
// path is absolute ("/" first); every component after the root must pass
// IsValidFolderName, and a trailing "/" is refused.
#include <string>
#include <string_view>

namespace quillo {

// 1 valid, 0 invalid: empty; a tab, space or "." first or last; any of
// " * / : < > ? \ | inside.
int IsValidFolderName(std::string_view name);

// Results of MakeFolderPath and ValidateFolder.
enum : int {
    kFolderOk = 0,
    kFolderDeclined = -1,   // the user did not want the folder created
    kFolderInvalid = 1,
    kFolderNotCreated = 2,
};

// checkOnly: only the rules above. Otherwise also creates each missing level
// from the root down (existing levels are no error); the levels made before a
// failing one stay.
int MakeFolderPath(const std::string& path, bool checkOnly);

// How ValidateFolder talks to the user; the folder browser passes message boxes.
class FolderPrompts {
public:
    virtual ~FolderPrompts() = default;
    // A Yes/No question; true only for Yes.
    virtual bool Ask(const std::string& text) = 0;
    // A warning with an OK button.
    virtual void Warn(const std::string& text) = 0;
};

// 0 the folder exists or was created; -1 declined; 1 invalid; 2 cannot be
// created. Shows its own messages through prompts.
int ValidateFolder(const std::string& path, FolderPrompts& prompts);

std::string FolderQuestionText(const std::string& path);
std::string FolderInvalidText(const std::string& path);
std::string FolderNotCreatedText(const std::string& path);

}  // namespace quillo
