#include "library/model/track_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/model/collection_list.h"
#include "library/model/track_entry.h"
#include "metadata/file_path.h"

namespace mp3skelno {
namespace {

TTrackEntry EntryAt(std::string_view path, TFolderTable* folders = nullptr) {
    return TTrackEntry(path, "Title", "Artist", "Album", "1999", "", 3, {}, folders);
}

// Whatever the bytes, the entry gives back the path it was made of, the folder FolderOfFile
// names, the name after the last '/', and the hash of the whole path; it compares with the
// path without making it.
TEST(TrackEntryPath, IsItsFolderAndItsNameWhateverTheBytes) {
    const std::string paths[] = {"/music/Artist/Album/01 Song.mp3",
                                 "/a.mp3",
                                 "a.mp3",
                                 "dir/a.mp3",
                                 "//a.mp3",
                                 "/music//a.mp3",
                                 "/music/folder/",
                                 "/",
                                 "",
                                 "/\xCF\xF0\xE8/\xFF\xFE.mp3",
                                 std::string("/a\0b/c\0d.mp3", 12)};
    TFolderTable folders;
    for (const std::string& path : paths) {
        for (TFolderTable* table : {static_cast<TFolderTable*>(nullptr), &folders}) {
            SCOPED_TRACE(path + (table != nullptr ? " shared" : " own"));
            const TTrackEntry entry = EntryAt(path, table);
            EXPECT_EQ(entry.Path(), path);
            EXPECT_EQ(entry.Folder(), FolderOfFile(path));
            EXPECT_EQ(entry.Name(), path.substr(path.rfind('/') + 1));
            EXPECT_EQ(std::string(entry.FolderPrefix()) + std::string(entry.Name()), path);
            EXPECT_EQ(entry.PathHash(), PathHash(path));
            EXPECT_TRUE(entry.HasPath(path));
            EXPECT_FALSE(entry.HasPath(path + "x"));
            EXPECT_FALSE(entry.HasPath("x" + path));
            std::string out = "before:";
            entry.AppendPath(out);
            EXPECT_EQ(out, "before:" + path);
            EXPECT_EQ(entry.WritePath(out), path);
            EXPECT_EQ(entry.Title(), "Title");
            EXPECT_EQ(entry.Track(), 3);
        }
    }
    // One buffer over the files of folders in turn, the folder kept while it stays the same.
    std::string buffer;
    std::uint64_t folder = 0;
    std::vector<TTrackEntry> entries;
    for (const std::string& path : paths) {
        entries.push_back(EntryAt(path, &folders));
        entries.push_back(EntryAt(path + "2", &folders));
        entries.push_back(EntryAt(path));
    }
    entries.emplace_back();
    for (const TTrackEntry& entry : entries) {
        EXPECT_EQ(entry.WritePath(buffer, folder), entry.Path());
    }
    EXPECT_FALSE(SamePath(EntryAt("/a/bc.mp3"), EntryAt("/a/b/c.mp3")));
    EXPECT_FALSE(SamePath(EntryAt("/ab/c.mp3"), EntryAt("/a/bc.mp3")));
    EXPECT_TRUE(SamePath(EntryAt("/a/b.mp3"), EntryAt("/a/b.mp3", &folders)));
    EXPECT_FALSE(EntryAt("/a/b.mp3") == EntryAt("/c/b.mp3"));
    EXPECT_TRUE(EntryAt("/a/b.mp3") == EntryAt("/a/b.mp3", &folders));
    EXPECT_EQ(TTrackEntry().Path(), "");
}

// The files of a folder keep its bytes once, however their entries come to the list: made from
// a path, made elsewhere and added (as a stored collection's are), or read again; a folder
// leaves the table with its last entry and outlives a table that goes first.
TEST(TrackEntryPath, TheFilesOfAFolderKeepItOnce) {
    const auto same_folder = [](const TTrackEntry& a, const TTrackEntry& b) {
        return a.FolderPrefix().data() == b.FolderPrefix().data();
    };
    TCollectionList list;
    ASSERT_TRUE(list.Add("/m/A/1.mp3"));
    ASSERT_TRUE(list.Add("/m/B/1.mp3"));
    ASSERT_TRUE(list.Add("/m/A/2.mp3"));
    EXPECT_TRUE(same_folder(list.At(0), list.At(2)));
    EXPECT_FALSE(same_folder(list.At(0), list.At(1)));
    EXPECT_EQ(list.Folders().Count(), 2u);

    std::optional<TFolderTable> elsewhere(std::in_place);
    std::vector<TTrackEntry> stored = {EntryAt("/m/C/1.mp3", &*elsewhere),
                                       EntryAt("/m/C/2.mp3", &*elsewhere), EntryAt("/m/A/3.mp3")};
    elsewhere.reset();  // a stored collection's table goes before its entries reach the list
    for (const TTrackEntry& entry : stored) {
        ASSERT_TRUE(list.Add(entry));
    }
    EXPECT_TRUE(same_folder(list.At(3), list.At(4)));
    EXPECT_TRUE(same_folder(list.At(5), list.At(0)));
    EXPECT_TRUE(same_folder(stored[2], list.At(0)));  // the entry's copies follow it
    EXPECT_EQ(list.Folders().Count(), 3u);

    list.SetTrack(2, EntryAt("/m/A/2.mp3"));  // a new read, its entry made on its own
    EXPECT_TRUE(same_folder(list.At(2), list.At(0)));
    EXPECT_EQ(list.At(2).Title(), "Title");
    EXPECT_EQ(list.Folders().Count(), 3u);
    list.Move(1, EntryAt("/m/A/4.mp3"));
    list.Reindex();
    EXPECT_TRUE(same_folder(list.At(1), list.At(0)));
    EXPECT_EQ(list.Folders().Count(), 2u);  // B went with its last file
    EXPECT_EQ(list.IndexOf("/m/A/4.mp3"), 1);
    EXPECT_EQ(list.IndexOf("/m/B/1.mp3"), -1);

    auto table = std::make_unique<TFolderTable>();
    const TTrackEntry first = EntryAt("/x/1.mp3", table.get());
    TTrackEntry second = EntryAt("/x/2.mp3", table.get());
    EXPECT_TRUE(same_folder(first, second));
    EXPECT_EQ(table->Count(), 1u);
    table.reset();
    EXPECT_EQ(first.Folder(), "/x");
    second = TTrackEntry();
    EXPECT_EQ(first.Path(), "/x/1.mp3");
}

// Lookups by a whole path and by an entry find the same row, whichever way the row's entry and
// the asking entry keep their folders; the list moved away keeps its folders' table.
TEST(CollectionList, FindsAPathHoweverItsEntryKeepsIt) {
    const std::string paths[] = {"/m/a.mp3",         "/a.mp3", "a.mp3",
                                 "/m/\xFF/\xCF.mp3", "/m/",    "/m/b/a.mp3"};
    TCollectionList list;
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        ASSERT_TRUE(i % 2 == 0 ? list.Add(paths[i]) : list.Add(EntryAt(paths[i])));
    }
    TCollectionList moved = std::move(list);
    TFolderTable other;
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(moved.IndexOf(paths[i]), static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(moved.IndexOf(EntryAt(paths[i])), static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(moved.IndexOf(EntryAt(paths[i], &other)), static_cast<std::ptrdiff_t>(i));
        EXPECT_FALSE(moved.Add(paths[i]));
        EXPECT_FALSE(moved.Add(EntryAt(paths[i])));
        EXPECT_EQ(moved.PathAt(i), paths[i]);
    }
    EXPECT_EQ(moved.IndexOf("/m/b"), -1);
    EXPECT_EQ(moved.IndexOf("m/a.mp3"), -1);
    EXPECT_TRUE(moved.Add("/m/c.mp3"));
    EXPECT_EQ(moved.Count(), std::size(paths) + 1);
}

}  // namespace
}  // namespace mp3skelno
