/*
 * Asks stat first and access last, and the first test that fails picks the words returned, so a
 * directory is called that even when it is also unreadable.
 */
#include "stream/InputCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillo {

std::string InputProblem(const std::string& path, bool allowDevice) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ELOOP) return "too many levels of symbolic links";
        return errno == EACCES ? "permission denied" : "no such file";
    }
    if (S_ISDIR(st.st_mode)) return "is a directory";
    const bool device = S_ISBLK(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(allowDevice && device)) return "not a regular file";
    if (::access(path.c_str(), R_OK) != 0) return "permission denied";
    // Block devices are left out because stat commonly gives them size 0.
    if (!device && st.st_size == 0) return "empty file";
    return std::string();
}

}  // namespace quillo
