// The one writer of a file whole from memory: the new bytes replace the old in one rename, the
// old file's mode is kept, and a refused write leaves the old file and no stray one.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "hostile_files.h"
#include "metadata/file_handle.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

std::size_t FilesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(WriteFileWhole, ReplacesTheFileKeepingItsModeAndLeavesNothingElse) {
    const test::ScratchDir dir;
    const std::string path = dir / "list.m3u8";
    ASSERT_TRUE(WriteFileWhole(path, "first\n"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // a new file as any program makes one

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileWhole(path, "second, longer\n"));
    EXPECT_EQ(test::ReadBytes(path), "second, longer\n");
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(dir.path()), 1u);

    errno = 0;
    EXPECT_FALSE(WriteFileWhole(dir / "missing/list.m3u8", "x"));
    EXPECT_EQ(errno, ENOENT);
    // A folder in the way of the rename: the write is refused and its new file removed.
    dir.MakeDir("taken");
    EXPECT_FALSE(WriteFileWhole(dir / "taken", "x"));
    EXPECT_EQ(FilesIn(dir.path()), 2u);
    EXPECT_EQ(test::ReadBytes(path), "second, longer\n");
}

}  // namespace
}  // namespace mp3skelno
