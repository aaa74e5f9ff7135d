/*
 * Splits paths purely as text, and asks the file system whether one names a directory.
 */
#include "metadata/file_path.h"

#include <sys/stat.h>

namespace mp3skelno {

// The result views the caller's characters, which must outlive it.
std::string_view FolderOfFile(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return path.substr(0, slash == 0 ? 1 : slash);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace mp3skelno
