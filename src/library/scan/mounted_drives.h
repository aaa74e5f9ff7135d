#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mp3skelno {

// One mounted file system as the add-music dialog's drive chooser lists it. Paths are the file
// system's bytes.
struct TMountedDrive {
    std::string MountPoint;
    std::string Type;
    std::string Device;
};

// The mounted file systems that can hold music, in mount-table order: kernel pseudo file systems
// (proc, sysfs, cgroup, devpts, ...) and mounts inside /proc, /sys and /dev are left out, and a
// mount point mounted over again appears once. `table` is a file in the format of
// /proc/self/mounts; when it cannot be read the root "/" alone is returned.
std::vector<TMountedDrive> ReadMountedDrives(const std::string& table = "/proc/self/mounts");

// True for a file system type that holds no user files (proc, sysfs, cgroup, ...).
bool IsPseudoFileSystem(std::string_view type);

// The index in `drives` of the mount that holds the absolute `path`: the longest mount point
// that is `path` or one of its ancestors; -1 when none is.
int DriveHolding(const std::vector<TMountedDrive>& drives, std::string_view path);

}  // namespace mp3skelno
