/*
 * Exercises directory listing, mount table parsing and path normalization. The listing tests build
 * real directories and links in a scratch directory, because the result depends on what each link
 * leads to. The mount tests parse a hand-written table, then use the resulting vector to look up
 * paths, so an expected drive number is an index into that vector. Normalization is checked on
 * text alone, against a fixed base directory.
 */
#include "library/scan/directory_lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "library/scan/mounted_drives.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

using test::ScratchDir;

std::vector<std::string> ChildNames(const std::vector<TDirectoryLine>& lines) {
    std::vector<std::string> names;
    for (const TDirectoryLine& line : lines) {
        if (!line.Opened) {
            names.push_back(line.Name);
        }
    }
    return names;
}

TEST(DirectoryLines, AncestorsThenSubdirectoriesSortedWithoutRegardToAsciiCase) {
    ScratchDir dir;
    const std::string top = dir.MakeDir("top");
    // As signed chars these bytes would be negative and sort before the letters; the expected list
    // puts them last, so bytes must compare as unsigned. They are not valid UTF-8 either, so the
    // name has to come through unconverted.
    for (const char* name : {"b", "A", "a", "C", "\xC0\xE1\xE2"}) {  // the last: CP1251 bytes
        dir.MakeDir(std::string("top/") + name);
    }
    std::ofstream(top + "/file.mp3") << "x";
    ASSERT_EQ(::symlink((top + "/b").c_str(), (top + "/link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((top + "/file.mp3").c_str(), (top + "/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((top + "/gone").c_str(), (top + "/dangling").c_str()), 0);

    const std::vector<TDirectoryLine> lines = ReadDirectoryLines(top);
    // Names that differ in case only keep a fixed order; a link counts where it leads.
    EXPECT_EQ(ChildNames(lines),
              (std::vector<std::string>{"A", "a", "b", "C", "link-to-dir", "\xC0\xE1\xE2"}));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().Path, "/");
    // Opened lines come first, so their count is also the index of the first child. For a top of
    // /t/top they would be /, /t and /t/top: opened is 3, lines[2] is top and children start at
    // lines[3].
    const auto opened = lines.size() - ChildNames(lines).size();
    EXPECT_EQ(lines[opened - 1].Path, top);
    for (std::size_t i = opened; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Level, lines[opened - 1].Level + 1);
        EXPECT_EQ(lines[i].Path, top + "/" + lines[i].Name);
    }
}

TEST(DirectoryLines, UnreadableDirectoryThrows) {
    ScratchDir dir;
    EXPECT_THROW(ReadDirectoryLines(dir / "missing"), std::system_error);
    std::ofstream(dir / "plain") << "x";
    EXPECT_THROW(ReadDirectoryLines(dir / "plain"), std::system_error);
}

TEST(MountedDrives, ListsTheFileSystemsThatCanHoldMusic) {
    ScratchDir dir;
    const std::string table = dir / "mounts";
    // The temporary stream closes at the end of this statement, so the table is on disk before it
    // is read. The file holds \040, the octal escape for a space. Type alone does not decide what
    // is kept: tmpfs is dropped at /dev/shm but listed at /tmp.
    std::ofstream(table) << "proc /proc proc rw 0 0\n"
                            "sysfs /sys sysfs rw 0 0\n"
                            "/dev/sda1 / ext4 rw 0 0\n"
                            "tmpfs /dev/shm tmpfs rw 0 0\n"
                            "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                            "/dev/sdb1 /media/My\\040Music vfat rw 0 0\n"
                            "tmpfs /tmp tmpfs rw 0 0\n"
                            "/dev/sdc1 /media/My\\040Music ntfs3 rw 0 0\n";
    const std::vector<TMountedDrive> drives = ReadMountedDrives(table);

    std::vector<std::string> points;
    for (const TMountedDrive& drive : drives) {
        points.push_back(drive.MountPoint);
    }
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/My Music", "/tmp"}));
    EXPECT_EQ(drives[1].Type, "ntfs3") << "the later mount on a point hides the earlier";

    struct Case {
        std::string path;
        int drive;
    };
    // The longest mount point that ends on a path component wins: /tmp/a lies under both / and
    // /tmp and gives 2, while /tmpx merely shares the letters and falls back to 0.
    for (const Case& c : std::vector<Case>{{"/", 0},
                                           {"/home/user", 0},
                                           {"/media/My Music", 1},
                                           {"/media/My Music/Rock", 1},
                                           {"/media/My Music2", 0},
                                           {"/tmpx", 0},
                                           {"/tmp/a", 2}}) {
        EXPECT_EQ(DriveHolding(drives, c.path), c.drive) << c.path;
    }
    EXPECT_EQ(DriveHolding({}, "/"), -1);
}

TEST(MountedDrives, UnreadableTableGivesTheRootAlone) {
    const std::vector<TMountedDrive> drives = ReadMountedDrives("/nonexistent/mounts");
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].MountPoint, "/");
}

TEST(DirectoryLines, NormalizesByName) {
    struct Case {
        std::string_view path;
        std::string_view expected;
    };
    // Dot-dot removes the preceding name textually and stops at the root. Relative input starts
    // from the base: ../up drops dir from /base/dir, leaving /base/up.
    for (const Case& c : std::vector<Case>{{"/a/b/", "/a/b"},
                                           {"//a///b", "/a/b"},
                                           {"/a/./b/..", "/a"},
                                           {"/..", "/"},
                                           {"/", "/"},
                                           {"", "/base/dir"},
                                           {"sub", "/base/dir/sub"},
                                           {"../up", "/base/up"}}) {
        EXPECT_EQ(NormalizeDirectory(c.path, "/base/dir"), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace mp3skelno
