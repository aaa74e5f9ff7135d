#include "watch/folder_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "watch/coalesce_scopes.h"

namespace mp3skelno {

namespace {

// What a watched folder reports. Files are only looked at once written (IN_CLOSE_WRITE), not at
// every write, so that a file being copied raises two events, not thousands. IN_ATTRIB catches a
// touch, which changes the stamp the refresh compares. IN_UNMOUNT, IN_IGNORED and IN_Q_OVERFLOW
// come without being asked for.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR;

// Folders held open at once while walking down, as in the folder search: deeper levels close the
// oldest open one and open it again on the way back, so a chain thousands of folders deep does
// not run the program out of descriptors.
constexpr std::size_t kOpenDirLimit = 48;

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// Room for many events per read: a burst of copied files is drained in a few calls. The kernel
// needs at least one event with the longest name (sizeof(inotify_event) + NAME_MAX + 1).
constexpr std::size_t kReadSize = 64 * 1024;

// File systems whose changes are made on other machines (or by a user-space server) and so never
// pass through this kernel's notification: network shares, FUSE, cluster file systems. FUSE over
// a block device (fuseblk: ntfs-3g, exfat-fuse) is a local disk, whose changes all pass here; its
// device number is the disk's, where other FUSE mounts get an anonymous one (major 0).
bool GivesNoEvents(int dir_fd, dev_t dev) {
    struct statfs info;
    if (fstatfs(dir_fd, &info) != 0) {
        return false;
    }
    switch (static_cast<std::uint32_t>(info.f_type)) {
        case 0x65735546:  // FUSE (sshfs, rclone, gvfs, ...)
            return major(dev) == 0;
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFE534D42:  // SMB2
        case 0xFF534D42:  // CIFS
        case 0x73757245:  // Coda
        case 0x5346414F:  // AFS
        case 0x6B414653:  // kAFS
        case 0x01021997:  // 9P (v9fs)
        case 0x00C36400:  // Ceph
        case 0x564C:      // NCP
        case 0x01161970:  // GFS2
        case 0x7461636F:  // OCFS2
        case 0x47504653:  // GPFS
        case 0x0BD00BD0:  // Lustre
            return true;
        default:
            return false;
    }
}

// The folder search's music mask "*.mp3", matched here without the collection's library: an
// ASCII case-insensitive ".mp3" ending.
bool IsMusicName(std::string_view name) {
    constexpr std::string_view kEnding = ".mp3";
    if (name.size() < kEnding.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - kEnding.size());
    for (std::size_t i = 0; i < kEnding.size(); ++i) {
        const char c = tail[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kEnding[i]) {
            return false;
        }
    }
    return true;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// What starts the path of everything below `folder`.
std::string TreePrefix(const std::string& folder) {
    return folder.back() == '/' ? folder : folder + '/';
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Bytes of folder entries read at once, as glibc's readdir reads them.
constexpr std::size_t kEntryBatchSize = 32 * 1024;

// The entries of an open folder that may be folders: folders, links and entries of unknown type
// (which opening with O_DIRECTORY sorts out). Regular files and special files are left out. Read
// with getdents64 straight into `batch`: no stat, and none of the calls fdopendir adds per folder,
// which is most of the time a walk of a large collection takes. Records are read with memcpy,
// since the batch holds bytes, not objects.
std::vector<std::string> PossibleFolders(int dir_fd, std::vector<char>& batch) {
    std::vector<std::string> names;
    batch.resize(kEntryBatchSize);
    for (;;) {
        const ssize_t got = getdents64(dir_fd, batch.data(), batch.size());
        if (got <= 0) {
            return names;
        }
        const auto size = static_cast<std::size_t>(got);
        for (std::size_t pos = 0; pos < size;) {
            const char* record = batch.data() + pos;
            unsigned short length = 0;
            std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
            if (length <= offsetof(struct dirent64, d_name) || length > size - pos) {
                return names;  // never from a sound kernel; stop rather than loop or overrun
            }
            unsigned char type = DT_UNKNOWN;
            std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
            const std::string_view name(record + offsetof(struct dirent64, d_name));
            if ((type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) && name != "." &&
                name != "..") {
                names.emplace_back(name);
            }
            pos += length;
        }
    }
}

// One folder of a walk: its possible subfolders, read whole when it was entered, and the
// descriptor to open them through (-1 while put aside, see kOpenDirLimit).
struct WalkFrame {
    int fd;
    dev_t dev;
    ino_t ino;
    std::string path;
    std::vector<std::string> subfolders;
    std::size_t next = 0;
};

// Opens again the put-aside folder `frame` while its child `child_fd` is still open: through the
// child's "..", when that is the same folder (not when the child was reached through a link),
// else through the path when it is short enough. -1 when it cannot be reached any more.
int Reopen(const WalkFrame& frame, int child_fd) {
    auto same = [&frame](int fd) {
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == frame.dev && st.st_ino == frame.ino) {
            return fd;
        }
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    };
    int fd = child_fd >= 0 ? same(openat(child_fd, "..", kDirOpenFlags)) : -1;
    if (fd < 0 && frame.path.size() < PATH_MAX) {
        fd = same(open(frame.path.c_str(), kDirOpenFlags));
    }
    return fd;
}

}  // namespace

TFolderWatcher::TFolderWatcher(std::size_t max_watches)
    : TFolderWatcher(Reach::kTrees, max_watches) {}

TFolderWatcher::TFolderWatcher(Reach reach, std::size_t max_watches)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), reach_(reach), max_watches_(max_watches) {
    // The only way this fails in practice is fs.inotify.max_user_instances: the same trouble
    // for the user as running out of watches.
    limit_reached_ = fd_ < 0;
}

TFolderWatcher::~TFolderWatcher() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void TFolderWatcher::Watch(const std::string& root) {
    if (root.empty()) {
        return;
    }
    std::string folder = WithoutTrailingSlash(root);
    if (std::find(roots_.begin(), roots_.end(), folder) == roots_.end()) {
        roots_.push_back(folder);
    } else if (watches_.contains(folder)) {
        return;
    }
    WatchTree(folder);
}

void TFolderWatcher::Unwatch(const std::string& root) {
    const auto known = std::find(roots_.begin(), roots_.end(), WithoutTrailingSlash(root));
    if (known != roots_.end()) {
        roots_.erase(known);
        Rewatch();
    }
}

void TFolderWatcher::SetRoots(const std::vector<std::string>& roots) {
    std::vector<std::string> wanted;
    for (const std::string& root : roots) {
        std::string folder = WithoutTrailingSlash(root);
        if (!folder.empty() && std::find(wanted.begin(), wanted.end(), folder) == wanted.end()) {
            wanted.push_back(std::move(folder));
        }
    }
    const bool dropped = std::any_of(roots_.begin(), roots_.end(), [&wanted](const auto& root) {
        return std::find(wanted.begin(), wanted.end(), root) == wanted.end();
    });
    if (dropped) {
        roots_ = std::move(wanted);
        Rewatch();
        return;
    }
    for (const std::string& root : wanted) {
        Watch(root);
    }
}

void TFolderWatcher::Clear() {
    for (const auto& [wd, path] : folders_) {
        inotify_rm_watch(fd_, wd);
    }
    folders_.clear();
    watches_.clear();
    roots_.clear();
    without_events_.clear();
    limit_reached_ = fd_ < 0;
}

void TFolderWatcher::Rewatch() {
    const std::unordered_map<int, std::string> before = std::move(folders_);
    folders_.clear();
    watches_.clear();
    without_events_.clear();
    limit_reached_ = fd_ < 0;
    // A folder watched already keeps its watch descriptor when it is added again, so the walk
    // takes over the watches the roots still reach and only the rest are dropped, without a
    // moment in which nothing is watched.
    for (const std::string& root : roots_) {
        WatchTree(root);
    }
    for (const auto& [wd, path] : before) {
        if (!folders_.contains(wd)) {
            inotify_rm_watch(fd_, wd);
        }
    }
}

void TFolderWatcher::WatchTree(const std::string& folder) {
    std::vector<WalkFrame> frames;
    std::size_t first_open = 0;  // frames below this one have been put aside
    std::vector<char> batch;

    // Takes over `fd`, a folder just opened, and watches and enters it unless it is watched
    // already: reached before in this walk (a link back up) or under another root. A folder on a
    // file system without events is reported, and neither watched nor entered when a walk would
    // go below it. With kFolderItself nothing is entered.
    auto enter = [&](int fd, std::string path, const dev_t* parent_dev) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            close(fd);
            return;
        }
        // Only a folder on another device than its parent can be on another file system.
        if ((parent_dev == nullptr || *parent_dev != st.st_dev) && GivesNoEvents(fd, st.st_dev)) {
            if (std::find(without_events_.begin(), without_events_.end(), path) ==
                without_events_.end()) {
                without_events_.push_back(path);
            }
            if (reach_ == Reach::kTrees) {
                close(fd);
                return;
            }
        }
        if (!AddWatch(fd, path) || reach_ == Reach::kFolderItself) {
            close(fd);
            return;
        }
        // The watch is in place before the folder is read: whatever appears after the reading
        // raises an event, whatever appeared before is read.
        std::vector<std::string> subfolders = PossibleFolders(fd, batch);
        frames.push_back({fd, st.st_dev, st.st_ino, std::move(path), std::move(subfolders)});
        if (frames.size() - first_open > kOpenDirLimit) {
            close(frames[first_open].fd);
            frames[first_open].fd = -1;
            ++first_open;
        }
    };

    const int root_fd = folder.size() < PATH_MAX ? open(folder.c_str(), kDirOpenFlags) : -1;
    if (root_fd < 0) {
        return;
    }
    enter(root_fd, folder, nullptr);
    while (!frames.empty()) {
        WalkFrame& top = frames.back();
        if (top.next < top.subfolders.size() && top.fd >= 0 && !limit_reached_) {
            const std::string& name = top.subfolders[top.next++];
            const int fd = openat(top.fd, name.c_str(), kDirOpenFlags);
            if (fd >= 0) {
                const dev_t dev = top.dev;
                enter(fd, Join(top.path, name), &dev);
            }
            continue;
        }
        const int done_fd = top.fd;
        frames.pop_back();
        if (!frames.empty() && frames.back().fd < 0) {
            frames.back().fd = Reopen(frames.back(), done_fd);
            first_open = frames.size() - 1;
        }
        if (done_fd >= 0) {
            close(done_fd);
        }
    }
}

bool TFolderWatcher::AddWatch(int dir_fd, const std::string& path) {
    if (limit_reached_) {
        return false;
    }
    if (folders_.size() >= max_watches_) {
        limit_reached_ = true;
        return false;
    }
    // The folder just opened, by its descriptor: no path limit, and no other folder that has
    // taken its name since. The path serves where /proc is not mounted.
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(dir_fd);
    int wd = inotify_add_watch(fd_, by_descriptor.c_str(), kFolderEvents);
    if (wd < 0 && errno == ENOENT) {
        wd = inotify_add_watch(fd_, path.c_str(), kFolderEvents);
    }
    if (wd < 0) {
        if (errno == ENOSPC || errno == ENOMEM) {
            limit_reached_ = true;  // fs.inotify.max_user_watches, or the kernel's memory
        }
        return false;
    }
    if (!folders_.emplace(wd, path).second) {
        return false;  // the kernel gives a folder watched already its old descriptor
    }
    watches_[path] = wd;
    return true;
}

void TFolderWatcher::Forget(int wd) {
    const auto folder = folders_.find(wd);
    if (folder == folders_.end()) {
        return;
    }
    // The path may already name a newer watch: a folder removed and made again under the name
    // before this one's end was read.
    const auto watch = watches_.find(folder->second);
    if (watch != watches_.end() && watch->second == wd) {
        watches_.erase(watch);
    }
    folders_.erase(folder);
}

void TFolderWatcher::ForgetTree(const std::string& path, bool remove) {
    std::vector<int> gone;
    if (const auto self = watches_.find(path); self != watches_.end()) {
        gone.push_back(self->second);
    }
    // Everything that starts with "path/" is one range of the sorted map (names such as
    // "path b" sort between "path" and "path/", which is why the folder itself is looked up
    // apart).
    const std::string prefix = TreePrefix(path);
    for (auto it = watches_.lower_bound(prefix);
         it != watches_.end() && StartsWith(it->first, prefix); ++it) {
        gone.push_back(it->second);
    }
    for (const int wd : gone) {
        if (remove) {
            inotify_rm_watch(fd_, wd);
        }
        Forget(wd);
    }
}

std::vector<TRefreshScope> TFolderWatcher::ReadChanges() {
    std::vector<TRefreshScope> scopes;
    if (fd_ < 0) {
        return scopes;
    }
    alignas(inotify_event) std::array<char, kReadSize> buffer;
    for (;;) {
        const ssize_t got = read(fd_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // EAGAIN: drained
        }
        const auto size = static_cast<std::size_t>(got);
        std::size_t pos = 0;
        while (size - pos >= sizeof(inotify_event)) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + pos, sizeof event);
            pos += sizeof event;
            if (event.len > size - pos) {
                break;  // never from a sound kernel; stop rather than read past the buffer
            }
            // The name is NUL-padded to `len` bytes.
            const std::string_view name =
                event.len > 0
                    ? std::string_view(buffer.data() + pos, strnlen(buffer.data() + pos, event.len))
                    : std::string_view();
            pos += event.len;
            HandleEvent(event.wd, event.mask, name, scopes);
        }
    }
    return CoalesceScopes(std::move(scopes));
}

void TFolderWatcher::HandleEvent(int wd, std::uint32_t mask, std::string_view name,
                                 std::vector<TRefreshScope>& scopes) {
    if ((mask & IN_Q_OVERFLOW) != 0) {
        for (const std::string& root : roots_) {
            scopes.push_back({root, true});
        }
        Rewatch();  // folders made while events were lost are not watched yet
        return;
    }
    const auto known = folders_.find(wd);
    if (known == folders_.end()) {
        return;  // a watch this watcher has dropped already
    }
    const std::string folder = known->second;  // the maps change below
    if ((mask & IN_IGNORED) != 0) {
        Forget(wd);
        return;
    }
    if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        // A folder moved away keeps its watches wherever it went: they are dropped, not only
        // forgotten. For a root this is the only word of it; for other folders the parent tells
        // too, and the two scopes are one.
        scopes.push_back({folder, true});
        ForgetTree(folder, true);
        return;
    }
    if (name.empty()) {
        return;  // the folder's own attributes
    }
    const std::string path = Join(folder, name);
    const bool arrived = (mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    const bool left = (mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
    const bool watch_arrivals = reach_ == Reach::kTrees;
    if ((mask & IN_ISDIR) != 0) {
        if (arrived) {
            scopes.push_back({path, true});
            if (watch_arrivals) {
                WatchTree(path);
            }
        } else if (left) {
            scopes.push_back({path, true});
            ForgetTree(path, true);
        }
        return;
    }
    if (IsMusicName(name)) {
        scopes.push_back({folder, false});
        return;
    }
    // A link is no folder to the kernel, but the folder search follows links to folders.
    if (left && watches_.contains(path)) {
        scopes.push_back({path, true});
        ForgetTree(path, true);
    } else if (arrived) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            scopes.push_back({path, true});
            if (watch_arrivals) {
                WatchTree(path);
            }
        }
    }
}

}  // namespace mp3skelno
