// Folder trees that a naive walk gets wrong: links that lead back up to an ancestor from several
// places, and one folder holding a hundred thousand files, searched, merged and grouped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "hostile_files.h"
#include "library/model/collection_list.h"
#include "library/model/collection_tree.h"
#include "library/scan/find_files.h"
#include "library/scan/track_reader.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

std::size_t TrackCount(const TTreeNode& node) {
    std::size_t count = node.Track() ? 1 : 0;
    for (const auto& child : node.Children()) {
        count += TrackCount(*child);
    }
    return count;
}

// Links to the root from the first and second level, to a middle folder from below it, by an
// absolute path, to the folder itself, and across into a sibling's subtree: the walk ends and
// every file is listed once, under the first path the walk met it by.
TEST(HostileTrees, LinksBackUpToAncestorsFromSeveralPlaces) {
    ScratchDir dir;
    const std::string root = dir / "root";
    fs::create_directories(root + "/one/two");
    fs::create_directories(root + "/three");
    for (const char* file : {"a.mp3", "one/b.mp3", "one/two/c.mp3", "three/d.mp3"}) {
        test::WriteBytes(root + "/" + file, "");
    }
    fs::create_directory_symlink("..", root + "/one/up");
    fs::create_directory_symlink("../..", root + "/one/two/top");
    fs::create_directory_symlink("..", root + "/one/two/middle");
    fs::create_directory_symlink(root, root + "/one/two/absolute");
    fs::create_directory_symlink(".", root + "/three/self");
    fs::create_directory_symlink("../one/two", root + "/three/across");

    TStringList found;
    FindFiles(root, "*.mp3", found, true);
    std::multiset<std::string> files;
    for (const std::string& path : found) {
        files.insert(fs::canonical(path).filename().string());
    }
    EXPECT_EQ(files, (std::multiset<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));

    TCollectionList collection;
    TCollectionTree tree;
    FillCollectionTree(tree, MergeIntoCollection(found, collection));
    EXPECT_EQ(TrackCount(tree.AlbumsNode()), 4u);
    EXPECT_EQ(TrackCount(tree.PerformersNode()), 4u);
}

// A hundred thousand empty files in one folder: all found, all merged, all grouped under one
// album and one performer ("Unknown", the defaults of a file without a tag), in seconds. The
// files are hard links to a few empty files (ext4 allows 65,000 links to one), which makes and
// removes them twice as fast as files of their own.
TEST(HostileTrees, AHundredThousandFilesInOneFolder) {
    constexpr int kFiles = 100000;
    ScratchDir dir;
    const auto start = std::chrono::steady_clock::now();
    constexpr int kLinksPerFile = 50000;
    for (int base = 0; base < kFiles / kLinksPerFile; ++base) {
        test::WriteBytes(dir / ("empty" + std::to_string(base)), "");
    }
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    const int top = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int folder = open((dir / "folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    ASSERT_GE(folder, 0);
    char name[32];
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, "%06d.mp3", i);
        const std::string base = "empty" + std::to_string(i / kLinksPerFile);
        ASSERT_EQ(linkat(top, base.c_str(), folder, name, 0), 0) << name;
    }
    close(folder);
    close(top);
    const auto made = std::chrono::steady_clock::now();

    TStringList found;
    FindFiles(dir / "folder", "*.mp3", found, true);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kFiles));
    TCollectionList collection;
    const TStringList added = MergeIntoCollection(found, collection);
    EXPECT_EQ(added.size(), static_cast<std::size_t>(kFiles));
    TCollectionTree tree;
    FillCollectionTree(tree, added);
    const auto done = std::chrono::steady_clock::now();

    for (const TTreeNode* root : {&tree.AlbumsNode(), &tree.PerformersNode()}) {
        ASSERT_EQ(root->Children().size(), 2u);
        const TTreeNode& unknown = *root->Children()[1];
        EXPECT_EQ(unknown.Text(), "Unknown");
        ASSERT_EQ(unknown.Children().size(), static_cast<std::size_t>(kFiles));
        std::set<std::string> titles;
        for (const auto& track : unknown.Children()) {
            titles.emplace(track->Text());
        }
        EXPECT_EQ(titles.size(), static_cast<std::size_t>(kFiles));
        EXPECT_EQ(*titles.begin(), "000000");
    }
    // A second add of the same search merges nothing and hangs nothing.
    EXPECT_TRUE(MergeIntoCollection(found, collection).empty());

    using std::chrono::milliseconds;
    std::printf(
        "100000 files: made in %lld ms, searched, merged and grouped in %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<milliseconds>(made - start).count()),
        static_cast<long long>(std::chrono::duration_cast<milliseconds>(done - made).count()));
}

}  // namespace
}  // namespace mp3skelno
