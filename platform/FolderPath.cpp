/*
 * Checks and creates absolute folder paths one component at a time, and wraps that in questions
 * and warnings to the user. ValidateFolder runs MakeFolderPath as a check of the text alone, then
 * looks at the disk, asks, and runs it again to make the levels. Both runs share one loop, so they
 * refuse a path by the same rules.
 */
#include "platform/FolderPath.h"

#include <cerrno>
#include <sys/stat.h>

namespace quillo {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

bool IsValidFolderName(std::string_view name) {
    if (name.empty()) return false;
    // A dot at either end is refused, so neither "." nor ".." passes as a component.
    auto edge = [](char c) { return c == '\t' || c == ' ' || c == '.'; };
    if (edge(name.front()) || edge(name.back())) return false;
    return name.find_first_of("\"*/:<>?\\|") == std::string_view::npos;
}

FolderResult MakeFolderPath(const std::string& path, bool checkOnly) {
    if (path.empty() || path[0] != '/') return kFolderInvalid;
    if (path.size() == 1) {
        if (checkOnly) return kFolderOk;
        return IsDirectory(path) ? kFolderOk : kFolderNotCreated;
    }
    // For "/a/b" the first round checks "a" and makes "/a", the second checks "b" and makes
    // "/a/b". "/a//b" fails on the empty name between the slashes.
    size_t start = 1;
    for (;;) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (!IsValidFolderName(std::string_view(path).substr(start, end - start))) return kFolderInvalid;
        if (!checkOnly) {
            const std::string level = path.substr(0, end);
            if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return kFolderNotCreated;
            // mkdir also reports EEXIST when a plain file has the name, so only this test shows
            // that the level is a folder.
            if (!IsDirectory(level)) return kFolderNotCreated;
        }
        if (end == path.size()) return kFolderOk;
        if (end + 1 == path.size()) return kFolderInvalid;
        start = end + 1;
    }
}

std::string FolderQuestionText(const std::string& path) {
    return "The folder:\n\n" + path + "\n\ndoes not exist. Do you want the folder to be created?";
}

std::string FolderInvalidText(const std::string& path) {
    return "The folder:\n\n" + path + "\n\nis invalid. Please reenter.";
}

std::string FolderNotCreatedText(const std::string& path) {
    return "The folder:\n\n" + path + "\n\ncan not be created. Please double check.";
}

FolderResult ValidateFolder(const std::string& path, FolderPrompts& prompts) {
    auto report = [&](FolderResult r) {
        prompts.Warn(r == kFolderInvalid ? FolderInvalidText(path) : FolderNotCreatedText(path));
        return r;
    };
    // Checking the whole path first keeps a bad last component from being found after the levels
    // above it were made.
    FolderResult r = MakeFolderPath(path, true);
    if (r != kFolderOk) return report(r);
    if (IsDirectory(path)) return kFolderOk;
    // A file of that name is no folder to save into, and no folder can be
    // made in its place: asking whether to create it would only lead there.
    if (Exists(path)) return report(kFolderNotCreated);
    if (!prompts.Ask(FolderQuestionText(path))) return kFolderDeclined;
    r = MakeFolderPath(path, false);
    if (r == kFolderOk) return kFolderOk;
    return report(r);
}

}  // namespace quillo
