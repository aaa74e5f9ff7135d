/*
 * Finds out whether an added folder can be walked now, and which added folder a path belongs to.
 * MakeCollectionRoot records the device test once, and ReachRoot repeats it later and compares the
 * two results. The path matching below works on text alone and never touches the disk.
 */
#include "library/model/collection_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mp3skelno {
namespace {

// With O_DIRECTORY a plain file fails with ENOTDIR, which ReachRoot reports as kMissing.
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// Whether the directory open as `fd` sits on another device than its parent; false for the
// file system's root, whose ".." is itself.
bool OnOwnDevice(int fd) {
    struct stat self {};
    struct stat parent {};
    // Resolved from the open descriptor, so a symlinked root is compared with its target's real
    // parent.
    if (::fstat(fd, &self) != 0 || ::fstatat(fd, "..", &parent, 0) != 0) {
        return false;
    }
    return self.st_dev != parent.st_dev;
}

}  // namespace

// A folder that cannot be opened keeps OwnDevice false, so ReachRoot never calls it kUnmounted.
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

TStringList PathsOf(std::span<const TCollectionRoot> roots) {
    TStringList paths;
    paths.reserve(roots.size());
    for (const TCollectionRoot& root : roots) {
        paths.push_back(root.Path);
    }
    return paths;
}

bool RootHolds(std::string_view root, std::string_view path) {
    // "/music" holds "/music/a.mp3" but not "/music2/a.mp3"; the size test comes first to keep the
    // index within `path`.
    return path.starts_with(root) &&
           (path.size() == root.size() || root.ends_with('/') || path[root.size()] == '/');
}

std::ptrdiff_t RootHolding(std::span<const TCollectionRoot> roots, std::string_view path,
                           TWhichRoot which) {
    std::ptrdiff_t best = -1;
    for (std::size_t r = 0; r < roots.size(); ++r) {
        const std::string& root = roots[r].Path;
        if (!RootHolds(root, path)) {
            continue;
        }
        const std::size_t best_size =
            best < 0 ? 0 : roots[static_cast<std::size_t>(best)].Path.size();
        // Strict comparisons: of equal paths the earlier root wins.
        if (best < 0 ||
            (which == TWhichRoot::kInnermost ? root.size() > best_size : root.size() < best_size)) {
            best = static_cast<std::ptrdiff_t>(r);
        }
    }
    return best;
}

}  // namespace mp3skelno
