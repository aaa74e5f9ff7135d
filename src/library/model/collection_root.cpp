#include "library/model/collection_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mp3skelno {
namespace {

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// Whether the directory open as `fd` sits on another device than its parent; false for the
// file system's root, whose ".." is itself.
bool OnOwnDevice(int fd) {
    struct stat self {};
    struct stat parent {};
    if (::fstat(fd, &self) != 0 || ::fstatat(fd, "..", &parent, 0) != 0) {
        return false;
    }
    return self.st_dev != parent.st_dev;
}

}  // namespace

TCollectionRoot MakeCollectionRoot(std::string path) {
    TCollectionRoot root{std::move(path), false};
    const int fd = ::open(root.Path.c_str(), kDirOpenFlags);
    if (fd >= 0) {
        root.OwnDevice = OnOwnDevice(fd);
        ::close(fd);
    }
    return root;
}

TRootState ReachRoot(const TCollectionRoot& root) {
    const int fd = ::open(root.Path.c_str(), kDirOpenFlags);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? TRootState::kMissing : TRootState::kUnreadable;
    }
    const bool own_device = OnOwnDevice(fd);
    ::close(fd);
    return root.OwnDevice && !own_device ? TRootState::kUnmounted : TRootState::kReachable;
}

}  // namespace mp3skelno
