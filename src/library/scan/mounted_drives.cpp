/*
 * Turns the system's mount table into a list of drives and finds which of them a path lies on.
 * Each table entry is filtered by type and by place, then added or put over an earlier entry with
 * the same mount point. Both the place filter and the path lookup rest on one test of whether a
 * path is a directory or lies below it, which works on the text alone and resolves no links or
 * "..".
 */
#include "library/scan/mounted_drives.h"

#include <mntent.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace mp3skelno {
namespace {

// Kernel interfaces and bookkeeping mounts: nothing a user keeps music on.
constexpr std::array<std::string_view, 22> kPseudoTypes = {
    "autofs",    "binfmt_misc", "bpf",      "cgroup",          "cgroup2",    "configfs",
    "debugfs",   "devpts",      "devtmpfs", "efivarfs",        "fusectl",    "hugetlbfs",
    "mqueue",    "nsfs",        "proc",     "pstore",          "rpc_pipefs", "securityfs",
    "selinuxfs", "sysfs",       "tracefs",  "fuse.gvfsd-fuse",
};

// Mounts below these hold the system's own state (/dev/shm, /sys/fs/cgroup, ...).
constexpr std::array<std::string_view, 3> kSystemTrees = {"/proc", "/sys", "/dev"};

bool IsAtOrBelow(std::string_view path, std::string_view dir) {
    // The root needs its own case: it already ends in the slash that the test below looks for
    // after `dir`, so "/home" would fail there at 'h'.
    if (dir == "/") {
        return !path.empty() && path.front() == '/';
    }
    // The byte after the prefix must be a slash: "/dev/shm" is below "/dev", "/devices" is not.
    return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

bool IsSystemMount(std::string_view mount_point) {
    return std::any_of(kSystemTrees.begin(), kSystemTrees.end(),
                       [&](std::string_view tree) { return IsAtOrBelow(mount_point, tree); });
}

// unique_ptr calls this only for a non-null pointer, so a table that failed to open is not passed
// to endmntent.
struct MountTableCloser {
    void operator()(FILE* file) const { endmntent(file); }
};

}  // namespace

bool IsPseudoFileSystem(std::string_view type) {
    // The whole type must match: "fuse.gvfsd-fuse" is dropped, other "fuse." types stay. tmpfs is
    // not listed, so one at /tmp is kept while one at /dev/shm goes by its place.
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end();
}

std::vector<TMountedDrive> ReadMountedDrives(const std::string& table) {
    std::vector<TMountedDrive> drives;
    std::unique_ptr<FILE, MountTableCloser> file(setmntent(table.c_str(), "re"));
    if (file) {
        mntent entry{};
        std::array<char, 4096> buffer{};  // one line of the table; longer lines are skipped
        // The entry's strings point into `buffer` and are overwritten by the next call, which is
        // why the drive below takes copies.
        while (getmntent_r(file.get(), &entry, buffer.data(), static_cast<int>(buffer.size()))) {
            const std::string_view mount_point = entry.mnt_dir;
            if (IsPseudoFileSystem(entry.mnt_type) || IsSystemMount(mount_point) ||
                mount_point.empty() || mount_point.front() != '/') {
                continue;
            }
            // A later mount on the same point hides the earlier one: keep the place, take the
            // newer description.
            TMountedDrive drive{std::string(mount_point), entry.mnt_type, entry.mnt_fsname};
            auto same = std::find_if(drives.begin(), drives.end(), [&](const TMountedDrive& d) {
                return d.MountPoint == drive.MountPoint;
            });
            if (same != drives.end()) {
                *same = std::move(drive);
            } else {
                drives.push_back(std::move(drive));
            }
        }
    }
    // Also reached when the table was read but every entry was filtered out, so callers always get
    // at least one drive.
    if (drives.empty()) {
        drives.push_back({"/", {}, {}});
    }
    return drives;
}

int DriveHolding(const std::vector<TMountedDrive>& drives, std::string_view path) {
    int best = -1;
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string& mount_point = drives[i].MountPoint;
        // For "/home/music" with drives "/" and "/home", the length rises from 1 to 5 and "/home"
        // wins, in whichever order they are listed; "/homework" matches only "/".
        if (IsAtOrBelow(path, mount_point) && (best < 0 || mount_point.size() > best_length)) {
            best = static_cast<int>(i);
            best_length = mount_point.size();
        }
    }
    return best;
}

}  // namespace mp3skelno
