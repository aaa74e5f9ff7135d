// The one directory check the window, the dialog and the tool share, on a real file system:
// links are followed, and whatever cannot be looked at is no directory.
#include "metadata/file_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "hostile_files.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

TEST(FilePath, IsDirectoryFollowsLinksAndAnswersFalseForWhatCannotBeLookedAt) {
    test::ScratchDir scratch;
    const std::string folder = scratch.MakeDir("music");
    const std::string odd = scratch.MakeDir("\xcf\xf0\xe8");  // "При" in Windows-1251
    const std::string file = scratch / "song.mp3";
    test::WriteBytes(file, "x");
    ASSERT_EQ(symlink(folder.c_str(), (scratch / "to-folder").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), (scratch / "to-file").c_str()), 0);
    ASSERT_EQ(symlink((scratch / "gone").c_str(), (scratch / "broken").c_str()), 0);

    struct Case {
        std::string path;
        bool directory;
    };
    const Case cases[] = {
        {folder, true},
        {folder + "/", true},
        {odd, true},
        {scratch / "to-folder", true},
        {"/", true},
        {file, false},
        {file + "/", false},
        {scratch / "to-file", false},
        {scratch / "broken", false},
        {scratch / "gone", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDirectory(c.path), c.directory) << c.path;
    }
}

}  // namespace
}  // namespace mp3skelno
