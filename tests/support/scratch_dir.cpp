/*
 * Creates a uniquely named directory and later deletes its whole tree, each entry tried first as a
 * file and then as a directory. Removal works relative to open directory descriptors and passes
 * over failures silently, so the destructor reports nothing.
 */
#include "scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace mp3skelno::test {
namespace {

// Removes `name` in the directory `parent` with everything below it, one descriptor per level.
void RemoveAt(int parent, const char* name) {
    // A symbolic link is removed here itself, its target untouched; a directory makes the call
    // fail and goes on below.
    if (unlinkat(parent, name, 0) == 0) {
        return;
    }
    fchmodat(parent, name, 0700, 0);  // a directory left unreadable by a test
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // On success the stream owns the descriptor and closedir closes it; only the failure path
    // closes it by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") {
            RemoveAt(fd, entry->d_name);
        }
    }
    closedir(dir);
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mp3skelno-scratch-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards the pattern is the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    RemoveAt(AT_FDCWD, path_.c_str());
}

std::string ScratchDir::MakeDir(std::string_view name) const {
    const std::string dir = *this / name;
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace mp3skelno::test
