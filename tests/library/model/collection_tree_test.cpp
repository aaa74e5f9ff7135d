/*
 * Takes the collection tree through filling, renaming, removing, updating, storing as rows and
 * restoring, first with the two fixed branches and then with the folder branch. The earlier tests
 * write small tagged files to a scratch folder, so that filling reads them from disk; the folder
 * tests make entries directly. Most results are compared as drawn text, and ExpectLinksHold then
 * checks the links that such text cannot show. A recording observer checks each announcement
 * against the tree at the moment it is made. The fixed unknown node takes place 0 in its branch,
 * so the first group made by a fill is child 1.
 */
#include "library/model/collection_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/collection_list.h"
#include "library/model/tree_rows.h"
#include "library/scan/track_reader.h"
#include "temp_tree.h"
#include "tree_render.h"

namespace mp3skelno {
namespace {

using test::ScratchDir;
using testing::Id3v1File;
using testing::WriteFile;

// Tag texts as our users' files hold them: Windows-1251 bytes.
constexpr const char* kCp1251UnknownPerformer = "\xCD\xE5\xE8\xF1\xE2\xE5\xF1\xF2\xED\xFB\xE5";
// One byte shorter than the performers' text above. The two fixed nodes are spelt differently, and
// a case below relies on neither text matching the other branch's node.
constexpr const char* kCp1251UnknownAlbum = "\xCD\xE5\xE8\xE2\xE5\xF1\xF2\xED\xFB\xE5";
constexpr const char* kCp1251Kino = "\xCA\xE8\xED\xEE";
constexpr const char* kCp1251Song = "\xCF\xE5\xF1\xED\xFF";

using test::RenderTree;

std::string Render(const TCollectionTree& tree) {
    return RenderTree(tree);
}

// Parent and Row must say where each node stands, for the view to find it.
void ExpectLinksHold(const TTreeNode& node) {
    for (std::size_t i = 0; i < node.Children().size(); ++i) {
        const TTreeNode& child = *node.Children()[i];
        ASSERT_EQ(child.Parent(), &node) << child.Text();
        ASSERT_EQ(child.Row(), static_cast<int>(i)) << child.Text();
        ExpectLinksHold(child);
    }
}

// What to write to disk for one track. A tag with blank texts and no tag at all are different
// inputs and end in different groups, hence the optional.
struct TrackFile {
    const char* name;
    std::optional<std::array<std::string_view, 3>> tag;  // title, performer, album; none: no tag
};

// Returns the paths in the order of `files`, which is the order the tree is then filled in.
TStringList WriteTracks(const ScratchDir& dir, const std::vector<TrackFile>& files) {
    TStringList paths;
    for (const TrackFile& f : files) {
        const std::string path = dir / f.name;
        // An ID3v1 tag is the last 128 bytes of a file and starts with "TAG". The untagged file is
        // 300 bytes of 0xFF: long enough to hold a tag, but without those letters.
        WriteFile(path, f.tag ? Id3v1File((*f.tag)[0], (*f.tag)[1], (*f.tag)[2])
                              : std::string(300, '\xFF'));
        paths.push_back(path);
    }
    return paths;
}

// The first child in order with this text, or null when there is none. Tests that read through the
// result count on the child being there; others compare the result with null.
TTreeNode* ChildByText(const TTreeNode& parent, const std::string& text) {
    for (auto& child : parent.Children()) {
        if (child->Text() == text) {
            return child.get();
        }
    }
    return nullptr;
}

TEST(CollectionTree, StartsWithTheFourFixedNodes) {
    TCollectionTree tree;
    EXPECT_EQ(Render(tree),
              "Альбомы\n"
              "  Неивестные\n"
              "Испольнители и группы\n"
              "  Неисвестные\n");
    // Compares addresses, not texts: the accessors must give the very nodes that stand in the
    // tree, with the albums before the performers and each unknown node first in its branch.
    EXPECT_EQ(&tree.AlbumsNode(), tree.Top().Children()[0].get());
    EXPECT_EQ(&tree.PerformersNode(), tree.Top().Children()[1].get());
    EXPECT_EQ(&tree.UnknownAlbumNode(), tree.AlbumsNode().Children()[0].get());
    EXPECT_EQ(&tree.UnknownPerformerNode(), tree.PerformersNode().Children()[0].get());
    ExpectLinksHold(tree.Top());
}

TEST(CollectionTree, GroupsTracksByPerformerAndAlbum) {
    // The files of a case and the whole tree they must give. A file without a tag reads as
    // "Unknown" in both fields, and that is an ordinary group beside the fixed unknown nodes; a
    // blank field goes to the fixed node itself. In the case with the hidden text the length 8
    // counts the two NULs and the six letters, since a plain literal would end at the first NUL.
    struct Case {
        const char* what;
        std::vector<TrackFile> files;
        const char* tree;
    } const cases[] = {
        {"a file without a tag goes to Unknown groups, not to the fixed nodes",
         {{"song.mp3", std::nullopt}},
         "Альбомы\n  Неивестные\n  Unknown\n    song\n"
         "Испольнители и группы\n  Неисвестные\n  Unknown\n    song\n"},
        {"a blank performer goes to the fixed unknown node, its album groups normally",
         {{"a.mp3", {{"Track", "   ", "Album"}}}},
         "Альбомы\n  Неивестные\n  Album\n    Track\n"
         "Испольнители и группы\n  Неисвестные\n    Track\n"},
        {"a blank album goes to the fixed unknown album node",
         {{"a.mp3", {{"Track", "Band", ""}}}},
         "Альбомы\n  Неивестные\n    Track\n"
         "Испольнители и группы\n  Неисвестные\n  Band\n    Track\n"},
        {"performers compare case-sensitively",
         {{"1.mp3", {{"One", "Queen", "Hits"}}}, {"2.mp3", {{"Two", "QUEEN", "Hits"}}}},
         "Альбомы\n  Неивестные\n  Hits\n    One\n    Two\n"
         "Испольнители и группы\n  Неисвестные\n  Queen\n    One\n  QUEEN\n    Two\n"},
        {"a performer and an album literally named as the unknown nodes join them (CP1251)",
         {{"1.mp3", {{"One", kCp1251UnknownPerformer, kCp1251UnknownAlbum}}}},
         "Альбомы\n  Неивестные\n    One\n"
         "Испольнители и группы\n  Неисвестные\n    One\n"},
        {"the two unknown spellings are not interchangeable",
         {{"1.mp3", {{"One", kCp1251UnknownAlbum, kCp1251UnknownPerformer}}}},
         "Альбомы\n  Неивестные\n  Неисвестные\n    One\n"
         "Испольнители и группы\n  Неисвестные\n  Неивестные\n    One\n"},
        {"a shared album with two performers: one album group, two performer groups",
         {{"1.mp3", {{"One", "Alice", "Duets"}}}, {"2.mp3", {{"Two", "Bob", "Duets"}}}},
         "Альбомы\n  Неивестные\n  Duets\n    One\n    Two\n"
         "Испольнители и группы\n  Неисвестные\n  Alice\n    One\n  Bob\n    Two\n"},
        {"groups in order of first appearance, tracks in list order",
         {{"1.mp3", {{"A1", "X", "Ax"}}},
          {"2.mp3", {{"B1", "Y", "Ay"}}},
          {"3.mp3", {{"A2", "X", "Ax"}}}},
         "Альбомы\n  Неивестные\n  Ax\n    A1\n    A2\n  Ay\n    B1\n"
         "Испольнители и группы\n  Неисвестные\n  X\n    A1\n    A2\n  Y\n    B1\n"},
        {"texts show by the display rule; CP1251 and UTF-8 spellings meet in one group",
         {{"1.mp3", {{kCp1251Song, kCp1251Kino, "Live"}}}, {"2.mp3", {{"Звезда", "Кино", "Live"}}}},
         "Альбомы\n  Неивестные\n  Live\n    Песня\n    Звезда\n"
         "Испольнители и группы\n  Неисвестные\n  Кино\n    Песня\n    Звезда\n"},
        {"a performer that shows as nothing (text after a NUL) is an unknown performer",
         {{"1.mp3", {{"One", std::string_view("\0\0Hidden", 8), "Al"}}}},
         "Альбомы\n  Неивестные\n  Al\n    One\n"
         "Испольнители и группы\n  Неисвестные\n    One\n"},
        {"an empty title makes an empty track text",
         {{"1.mp3", {{"", "P", "A"}}}},
         "Альбомы\n  Неивестные\n  A\n    \n"
         "Испольнители и группы\n  Неисвестные\n  P\n    \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, because the cases use the same file names again and an earlier
        // case's files must not be left among the new ones.
        ScratchDir dir;
        TCollectionTree tree;
        FillCollectionTree(tree, WriteTracks(dir, c.files));
        EXPECT_EQ(Render(tree), c.tree);
        ExpectLinksHold(tree.Top());
    }
}

TEST(CollectionTree, BothTrackNodesOfAFileShareTheMergedTextsThatWereRead) {
    ScratchDir dir;
    // Two files with different performers and albums, so that each ends up as the single track of
    // its own group in both branches.
    const TStringList paths = WriteTracks(
        dir, {{"1.mp3", {{kCp1251Song, "Band", "Album"}}}, {"plain.mp3", std::nullopt}});
    TCollectionTree tree;
    FillCollectionTree(tree, paths);

    for (std::size_t i = 0; i < paths.size(); ++i) {
        TTrackRecord expected;
        ASSERT_TRUE(ReadTrackRecord(expected, paths[i]));
        // The unknown node stands at 0, so file i is in group i + 1. For i = 0 that is "Band" and
        // "Album", for i = 1 the "Unknown" groups of the untagged file.
        const TTreeNode& by_performer = *tree.PerformersNode().Children()[i + 1]->Children()[0];
        const TTreeNode& by_album = *tree.AlbumsNode().Children()[i + 1]->Children()[0];
        ASSERT_TRUE(by_performer.Track() && by_album.Track());
        // Equal texts would not be enough here: Identity tells that the two nodes hold one shared
        // entry, so a change to the file's entry cannot leave one branch behind.
        EXPECT_EQ(by_performer.Track()->Identity(), by_album.Track()->Identity());
        // Compared with a record read afresh from the same file, which shows that the fill lost or
        // changed nothing between reading and storing.
        EXPECT_EQ(*by_performer.Track(), TTrackEntry(expected));
        EXPECT_TRUE(by_performer.Children().empty());
    }
    // The tag's Windows-1251 bytes are shown decoded.
    EXPECT_EQ(tree.PerformersNode().Children()[1]->Children()[0]->Track()->Title(), "Песня");
    EXPECT_EQ(tree.PerformersNode().Children()[1]->Children()[0]->Text(), "Песня");
    // A group node carries no entry, and this is how other code tells groups from tracks.
    EXPECT_FALSE(tree.PerformersNode().Children()[1]->Track());
}

// Files that vanished between search and fill, or paths that are not files, get no node; the
// files around them keep their own fields.
TEST(CollectionTree, PathsWithoutAFileGetNoNode) {
    ScratchDir dir;
    TStringList paths = WriteTracks(dir, {{"a.mp3", {{"A", "Pa", "Aa"}}}, {"b.mp3", std::nullopt}});
    // A folder with a track's name: the path exists, yet there is no file to read.
    std::filesystem::create_directory(dir / "folder.mp3");
    // After the insertions and the empty path at the end the list is gone-first, a, gone-middle,
    // folder, b, "". The bad paths stand before, between and after the good ones, so a mix-up of
    // places in any of these spots would show.
    paths.insert(paths.begin(), dir / "gone-first.mp3");
    paths.insert(paths.begin() + 2, dir / "gone-middle.mp3");
    paths.insert(paths.begin() + 3, dir / "folder.mp3");
    paths.push_back("");

    TCollectionTree tree;
    std::vector<std::size_t> progress;
    // The callback gets the number of paths dealt with so far, and paths that give no node count
    // as well. A progress display therefore reaches the full number, 6, although two tracks were
    // added.
    FillCollectionTree(tree, paths, [&](std::size_t done) { progress.push_back(done); });
    EXPECT_EQ(Render(tree),
              "Альбомы\n  Неивестные\n  Aa\n    A\n  Unknown\n    b\n"
              "Испольнители и группы\n  Неисвестные\n  Pa\n    A\n  Unknown\n    b\n");
    // The entry for b must hold b's own path, although three of the four paths before it gave
    // nothing.
    EXPECT_EQ(tree.PerformersNode().Children()[2]->Children()[0]->Track()->Path(), dir / "b.mp3");
    EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
}

TEST(CollectionTree, AddingTheSameSearchTwiceAddsNoNode) {
    ScratchDir dir;
    const TStringList found =
        WriteTracks(dir, {{"a.mp3", {{"A", "P", "Al"}}}, {"b.mp3", {{"B", "P", "Al"}}}});
    TCollectionList collection;
    TCollectionTree tree;
    // The merge hands on just the paths the collection did not hold, so the second fill gets an
    // empty list. Keeping out repeated files is the collection's work here, done before the tree
    // sees them.
    FillCollectionTree(tree, MergeIntoCollection(found, collection));
    const std::string once = Render(tree);
    FillCollectionTree(tree, MergeIntoCollection(found, collection));
    EXPECT_EQ(Render(tree), once);
    EXPECT_EQ(collection.Count(), 2u);
}

TEST(CollectionTree, LaterFillsCompareWithRenamedTexts) {
    ScratchDir dir;
    TCollectionTree tree;
    // All the files of this test go to one folder, so they have different names; the same
    // performer and album texts come back on purpose.
    FillCollectionTree(tree, WriteTracks(dir, {{"1.mp3", {{"One", "Queen", "Hits"}}}}));
    tree.RenameNode(*ChildByText(tree.PerformersNode(), "Queen"), "Queen (live)");
    tree.RenameNode(tree.UnknownPerformerNode(), "Nobody");

    FillCollectionTree(tree, WriteTracks(dir, {{"2.mp3", {{"Two", "Queen", "Hits"}}},
                                               {"3.mp3", {{"Three", "Queen (live)", "Hits"}}},
                                               {"4.mp3", {{"Four", "Nobody", "Hits"}}},
                                               {"5.mp3", {{"Five", "", "Hits"}}},
                                               {"6.mp3", {{"Six", "Неисвестные", "Hits"}}}}));
    // Groups are matched by the text they show now. "Queen" no longer names the renamed group, so
    // track 2 opens a new one, and track 3 joins "Queen (live)". The fixed node takes both
    // "Nobody" and the blank performer, while its former text is free and makes an ordinary group
    // for track 6.
    EXPECT_EQ(Render(tree),
              "Альбомы\n  Неивестные\n  Hits\n    One\n    Two\n    Three\n    Four\n    Five\n"
              "    Six\n"
              "Испольнители и группы\n  Nobody\n    Four\n    Five\n  Queen (live)\n    One\n"
              "    Three\n  Queen\n    Two\n  Неисвестные\n    Six\n");
    ExpectLinksHold(tree.Top());
}

// When renames leave two children with one text, a lookup takes the first in order, as a scan
// from the first child would; renaming that one away hands the text to the next.
TEST(CollectionTree, SharedTextsResolveToTheFirstChildInOrder) {
    ScratchDir dir;
    TCollectionTree tree;
    FillCollectionTree(tree, WriteTracks(dir, {{"1.mp3", {{"1", "A", "x"}}},
                                               {"2.mp3", {{"2", "B", "x"}}},
                                               {"3.mp3", {{"3", "C", "x"}}}}));
    // References to the nodes themselves, taken before the renames: the tests below ask which node
    // got a track, and the shown texts soon stop telling them apart.
    TTreeNode& a = *tree.PerformersNode().Children()[1];
    TTreeNode& b = *tree.PerformersNode().Children()[2];
    TTreeNode& c = *tree.PerformersNode().Children()[3];
    tree.RenameNode(c, "A");  // A, B, A: the first stays first
    FillCollectionTree(tree, WriteTracks(dir, {{"4.mp3", {{"4", "A", "x"}}}}));
    // Track 4 went to the first of the two nodes that show "A", and the renamed c got nothing.
    EXPECT_EQ(a.Children().size(), 2u);
    EXPECT_EQ(c.Children().size(), 1u);

    tree.RenameNode(b, "A");  // A, A, A
    tree.RenameNode(a, "Z");  // Z, A, A: now b is the first "A"
    FillCollectionTree(tree, WriteTracks(dir, {{"5.mp3", {{"5", "A", "x"}}}}));
    // With the first node renamed to "Z", the next "A" in order is b, so track 5 goes there and c
    // still has its one track.
    EXPECT_EQ(b.Children().size(), 2u);
    EXPECT_EQ(c.Children().size(), 1u);

    tree.RenameNode(b, "B");  // Z, B, A: c
    tree.RenameNode(a, "A");  // A, B, A: a again, though renamed after c
    FillCollectionTree(
        tree, WriteTracks(dir, {{"6.mp3", {{"6", "A", "x"}}}, {"7.mp3", {{"7", "Z", "x"}}}}));
    // Track 6 finds the first node again: it has tracks 1, 4 and 6. Had the order of the renames
    // decided, c would have won, since it took the text "A" earlier.
    EXPECT_EQ(a.Children().size(), 3u);
    EXPECT_EQ(c.Children().size(), 1u);
    // The five are the unknown node, a, b, c and the new "Z". The old holder of "Z" was renamed
    // back, so nothing may still lead from that text to it.
    EXPECT_EQ(tree.PerformersNode().Children().size(), 5u);  // "Z" is free again: a new group
    EXPECT_EQ(tree.PerformersNode().Children()[4]->Text(), "Z");

    // Gives a track the text that the next file's performer has. If tracks were looked up like
    // groups, track 8 would be hung below another track.
    tree.RenameNode(*a.Children()[0], "track");
    tree.RenameNode(tree.AlbumsNode(), "Albums");  // roots and tracks are not groups
    FillCollectionTree(tree, WriteTracks(dir, {{"8.mp3", {{"8", "track", "Albums"}}}}));
    // Position 0 means the drawing starts with the renamed root, followed by its unknown node and
    // the first album.
    EXPECT_EQ(Render(tree).find("Albums\n  Неивестные\n  x\n"), 0u);
    EXPECT_NE(ChildByText(tree.PerformersNode(), "track"), nullptr);
    EXPECT_NE(ChildByText(tree.AlbumsNode(), "Albums"), nullptr);
}

// Records what a view would be told, and checks it against the tree at each call, the way a
// model's beginInsertRows needs it: the rows are not there yet at Begin and are there at End.
class RecordingObserver : public TTreeObserver {
  public:
    // What is known of the parent is taken when the range is told: a removal may take the
    // parent too, later in the same change.
    struct Range {
        // To be read while the change is under way; afterwards the node may be gone, and Lines
        // uses the copied text instead.
        const TTreeNode* parent;
        int first;
        int last;
        std::string text;
        // Kept so that a test can pick out the folder branch after the change, when the parent may
        // no longer be there to ask.
        bool in_folders = false;
    };

    void BeginAppend(const TTreeNode& parent, int first, int last) override {
        // Appends must not nest: the next range is told after the last one was closed. EndAppend
        // depends on it, as it takes the last recorded range for the open one.
        EXPECT_FALSE(open_);
        // New rows go to the end of their parent, so the first new row must equal the number of
        // children there are now. A parent with two tracks gets its next range from row 2.
        EXPECT_EQ(static_cast<int>(parent.Children().size()), first);
        EXPECT_LE(first, last);
        open_ = true;
        ranges.push_back({&parent, first, last, std::string(parent.Text()),
                          TCollectionTree::InFolderBranch(parent)});
    }
    void EndAppend() override {
        ASSERT_TRUE(open_);
        open_ = false;
        const Range& r = ranges.back();
        // The range includes its last row, so the parent must now have last + 1 children, with
        // nothing added beyond what was told.
        EXPECT_EQ(static_cast<int>(r.parent->Children().size()), r.last + 1);
        for (int row = r.first; row <= r.last; ++row) {
            const TTreeNode& added = *r.parent->Children()[row];
            // A new group arrives with its tracks; a track has none.
            EXPECT_EQ(added.Track() == nullptr, !added.Children().empty()) << added.Text();
        }
    }
    void TextChanged(const TTreeNode& node) override { renamed.push_back(&node); }
    void BeginRemove(const TTreeNode& parent, int first, int last) override {
        // At this call the rows are still there, so the last one must be a valid row. Text and
        // branch are copied now because the parent itself may go later in the same change.
        EXPECT_LT(last, static_cast<int>(parent.Children().size()));
        removed.push_back({&parent, first, last, std::string(parent.Text()),
                           TCollectionTree::InFolderBranch(parent)});
    }
    void TrackStateChanged(const TTreeNode& node) override { state_changed.push_back(&node); }

    // The ranges as "parent first-last" lines.
    static std::vector<std::string> Lines(const std::vector<Range>& ranges) {
        // Writes the ranges in the order they were told, such as "Al 2-4", so a test compares the
        // order of the calls along with their rows.
        std::vector<std::string> lines;
        for (const auto& r : ranges) {
            lines.push_back(r.text + " " + std::to_string(r.first) + "-" + std::to_string(r.last));
        }
        return lines;
    }

    // Grows over all changes until a test clears it; the tests do so before a step whose ranges
    // they want alone.
    std::vector<Range> ranges;
    std::vector<Range> removed;
    std::vector<const TTreeNode*> renamed;
    std::vector<const TTreeNode*> state_changed;

  private:
    // True between BeginAppend and EndAppend.
    bool open_ = false;
};

TEST(CollectionTree, AnnouncesOneContiguousRangePerParent) {
    ScratchDir dir;
    TCollectionTree tree;
    RecordingObserver observer;
    // Watches from the empty tree on, so that the first fill shows how new groups are told.
    tree.AddObserver(&observer);
    FillCollectionTree(tree, WriteTracks(dir, {{"1.mp3", {{"1", "X", "Al"}}},
                                               {"2.mp3", {{"2", "", "Al"}}},
                                               {"3.mp3", {{"3", "Y", ""}}},
                                               {"4.mp3", {{"4", "X", "Bl"}}}}));
    TTreeNode& x = *ChildByText(tree.PerformersNode(), "X");
    // The performers are told before the albums, and in each branch the additions to groups
    // already there come before the new groups. Track 2 goes to the unknown performer's row 0, and
    // X and Y arrive as rows 1-2 in one range. The tracks inside X and Y get no ranges of their
    // own, because a new group arrives already filled.
    EXPECT_EQ(RecordingObserver::Lines(observer.ranges),
              (std::vector<std::string>{"Неисвестные 0-0", "Испольнители и группы 1-2",
                                        "Неивестные 0-0", "Альбомы 1-2"}));

    observer.ranges.clear();
    FillCollectionTree(tree, WriteTracks(dir, {{"5.mp3", {{"5", "X", "Al"}}},
                                               {"6.mp3", {{"6", "Z", "Al"}}},
                                               {"7.mp3", {{"7", "X", "Cl"}}},
                                               {"8.mp3", {{"8", "W", "Al"}}}}));
    // X had tracks 1 and 4 in rows 0 and 1, so tracks 5 and 7 are rows 2-3, one range although
    // track 6 came between them in the list. Z and W follow X and Y as 3-4. Al had two tracks and
    // gets three more as 2-4, and Cl is the one new album, at row 3.
    EXPECT_EQ(
        RecordingObserver::Lines(observer.ranges),
        (std::vector<std::string>{"X 2-3", "Испольнители и группы 3-4", "Al 2-4", "Альбомы 3-3"}));
    EXPECT_EQ(x.Children().size(), 4u);

    tree.RenameNode(x, "X2");
    // Exactly one call for the rename, naming the node that changed; the fills before it must not
    // have sent any.
    EXPECT_EQ(observer.renamed, std::vector<const TTreeNode*>{&x});
    ExpectLinksHold(tree.Top());
}

// The stored rows come back from a file that may have been damaged or edited: anything that
// does not make the tree's shape is refused whole, and the tree stays as it was.
TEST(CollectionTree, RestoresItsRowsAndRefusesRowsOfAnyOtherShape) {
    ScratchDir dir;
    TCollectionTree tree;
    FillCollectionTree(
        tree, WriteTracks(dir, {{"1.mp3", {{"1", "X", "Al"}}}, {"2.mp3", {{"2", "", "Al"}}}}));
    // Makes the tree differ from a freshly filled one, by a text and an open node, so the restore
    // has to bring back what the tags alone could not.
    tree.RenameNode(tree.AlbumsNode(), "Mine");
    tree.SetExpanded(tree.PerformersNode(), true);
    // The file keys are 0 and 1, told apart by the end of the path, as the scratch folder's own
    // path is not known beforehand.
    const auto file_of = [](const TTreeNode& track) -> std::int64_t {
        return track.Track()->Path().ends_with("1.mp3") ? 0 : 1;
    };
    const std::vector<TTreeNodeRow> rows = TTreeRows::Of(tree, file_of);
    TTrackRecord one, two;
    ASSERT_TRUE(ReadTrackRecord(one, dir / "1.mp3"));
    ASSERT_TRUE(ReadTrackRecord(two, dir / "2.mp3"));
    // An empty entry means that the key is not known. The case with key 7 depends on this answer,
    // and Restore must refuse the rows when it gets it.
    const auto track_of = [&](std::int64_t file) -> TTrackEntry {
        return file == 0 ? TTrackEntry(one) : file == 1 ? TTrackEntry(two) : TTrackEntry();
    };

    // The ids give the order, whatever order the rows come in.
    std::vector<TTreeNodeRow> reversed(rows.rbegin(), rows.rend());
    TCollectionTree restored;
    ASSERT_TRUE(TTreeRows::Restore(restored, reversed, track_of));
    EXPECT_EQ(RenderTree(restored, true), RenderTree(tree, true));
    EXPECT_TRUE(restored.PerformersNode().Expanded());
    EXPECT_EQ(TTreeRows::Of(restored, file_of).size(), rows.size());
    ExpectLinksHold(restored.Top());
    // Later fills find the restored groups by their texts, and give ids above the restored ones.
    FillCollectionTree(restored, WriteTracks(dir, {{"3.mp3", {{"3", "X", "Al"}}}}));
    const TTreeNode& x = *ChildByText(restored.PerformersNode(), "X");
    ASSERT_EQ(x.Children().size(), 2u);
    for (const TTreeNodeRow& row : rows) {
        // The track just added must stand above each stored id. An id at or below a stored one
        // could clash with it or put the node in the wrong place at the next restore.
        EXPECT_GT(x.Children()[1]->Id(), row.Id);
    }

    // Depth-first: [0] Альбомы, [1] its unknown node, [2] Al, [3] and [4] its tracks, then the
    // performers' branch.
    ASSERT_EQ(rows[3].File, 0);
    // Leaves a gap above the stored ids, so that the rows added by the cases below are refused for
    // their shape and not for a clash of ids.
    const TNodeId next = rows.back().Id + 100;
    struct Case {
        const char* name;
        // Spoils a copy of good rows in one way, so a refusal can be put down to that one fault.
        std::function<void(std::vector<TTreeNodeRow>&)> damage;
    };
    // The added rows give id, parent, text, file and the open mark in that order. Parent 0 makes a
    // root, and file -1 a node without a file. The indexes are those of the listing above: r[2] is
    // the album, r[3] and r[4] its tracks.
    const Case cases[] = {
        {"no rows", [](auto& r) { r.clear(); }},
        {"a parent's id above its child's", [](auto& r) { r[1].Parent = r[2].Id; }},
        {"a missing parent", [](auto& r) { r.erase(r.begin() + 2); }},
        {"a third root",
         [&](auto& r) {
             r.push_back({next, 0, "Third", -1, false});
         }},
        {"a group with a file", [](auto& r) { r[2].File = 0; }},
        {"a track without its file", [](auto& r) { r[3].File = -1; }},
        {"an unknown file", [](auto& r) { r[3].File = 7; }},
        {"a file twice in a branch",
         [&](auto& r) {
             r.push_back({next, r[3].Parent, "Dup", 0, false});
         }},
        {"a file in one branch only", [](auto& r) { r.erase(r.begin() + 3); }},
        {"a node below a track",
         [&](auto& r) {
             r.push_back({next, r[3].Id, "Deep", -1, false});
         }},
        {"two nodes with one id", [](auto& r) { r[4].Id = r[3].Id; }},
        {"an id of 0", [](auto& r) { r[1].Id = 0; }},
    };
    // Keys that follow each other, and keys far apart (a collection whose files mostly left).
    for (const std::int64_t second : {std::int64_t{1}, std::int64_t{1} << 40}) {
        // The same rows with file 1 stored under the key `second`. When that is 1 nothing changes;
        // when it is 2 to the power of 40, the keys are too far apart for a table as long as the
        // largest key.
        std::vector<TTreeNodeRow> keyed = rows;
        for (TTreeNodeRow& row : keyed) {
            row.File = row.File == 1 ? second : row.File;
        }
        const auto keyed_track_of = [&](std::int64_t file) {
            // Turns the new key back into file 1. With the far key, the plain 1 is no longer in
            // use and becomes -1, for which track_of gives an empty entry; file 0 and the unknown
            // 7 pass through unchanged.
            return track_of(file == second ? 1 : file == 1 ? -1 : file);
        };
        TCollectionTree whole;
        // The undamaged rows must pass with these keys first; otherwise the refusals below would
        // prove nothing about the damage.
        EXPECT_TRUE(TTreeRows::Restore(whole, keyed, keyed_track_of)) << second;
        for (const Case& c : cases) {
            std::vector<TTreeNodeRow> damaged = keyed;
            c.damage(damaged);
            TCollectionTree target;
            const std::string fresh = Render(target);
            EXPECT_FALSE(TTreeRows::Restore(target, damaged, keyed_track_of))
                << c.name << ", second key " << second;
            // A refusal must come before the tree is touched: a half-built tree would show as a
            // difference from the fresh drawing.
            EXPECT_EQ(Render(target), fresh) << c.name;
        }
    }
}

// Tracks at `paths`, each titled by its path, of one performer and one album.
std::vector<TTrackEntry> TracksAt(const std::vector<std::string>& paths) {
    std::vector<TTrackEntry> tracks;
    for (const std::string& path : paths) {
        // The title differs from the file name, so a drawn branch shows which of them a node uses:
        // the folder branch must show "1.mp3" and not "title of /m/a/1.mp3".
        tracks.emplace_back(path, "title of " + path, "P", "A", "", "");
    }
    return tracks;
}

std::string RenderFolders(const TCollectionTree& tree, bool details = false) {
    std::string out;
    // With the branch off the result is an empty text, which differs from "Папки\n", the branch
    // shown without tracks.
    if (tree.FoldersNode() != nullptr) {
        test::RenderNode(*tree.FoldersNode(), 0, details, out);
    }
    return out;
}

// The stored tree's order: a node's id is above its parent's and its earlier siblings'.
void ExpectIdsInTreeOrder(const TTreeNode& node) {
    // Starting from the node's own id, one comparison covers both rules: the first child is held
    // against its parent and each later child against the sibling before it.
    TNodeId last = node.Id();
    for (const auto& child : node.Children()) {
        EXPECT_GT(child->Id(), last) << child->Text();
        last = child->Id();
        ExpectIdsInTreeOrder(*child);
    }
}

// Filters by the mark taken when the range was told, since a removed parent can no longer be
// asked. The order of the calls is kept.
std::vector<std::string> FolderBranchLines(const std::vector<RecordingObserver::Range>& ranges) {
    std::vector<RecordingObserver::Range> in_branch;
    for (const auto& r : ranges) {
        if (r.in_folders) {
            in_branch.push_back(r);
        }
    }
    return RecordingObserver::Lines(in_branch);
}

TEST(CollectionTreeFolders, ShowsAddedFoldersTheFoldersBelowAndLooseFilesByTheirFolder) {
    // Added folders, track paths in the order they are added, and the branch they must give.
    struct Case {
        const char* name;
        std::vector<std::string> roots;
        std::vector<std::string> paths;
        const char* expected;
    };
    const Case cases[] = {
        {"folders below an added folder by name, in the order found",
         {"/m", "/n"},
         {"/m/a/1.mp3", "/n/x/2.mp3", "/m/a/b/3.mp3", "/m/4.mp3", "/m/a/5.mp3"},
         "Папки\n  /m\n    a\n      1.mp3\n      b\n        3.mp3\n      5.mp3\n    4.mp3\n"
         "  /n\n    x\n      2.mp3\n"},
        {"a file below no added folder hangs under its own folder's path",
         {"/m"},
         {"/other/deep/1.mp3", "/m/2.mp3", "/other/3.mp3"},
         "Папки\n  /other/deep\n    1.mp3\n  /m\n    2.mp3\n  /other\n    3.mp3\n"},
        {"nested added folders: the outermost holds the tracks",
         {"/m/a", "/m"},
         {"/m/a/1.mp3", "/m/2.mp3"},
         "Папки\n  /m\n    a\n      1.mp3\n    2.mp3\n"},
        {"the root folder",
         {"/"},
         {"/x/1.mp3", "/2.mp3"},
         "Папки\n  /\n    x\n      1.mp3\n    2.mp3\n"},
        {"a folder whose name only begins as an added one's",
         {"/m"},
         {"/music/1.mp3"},
         "Папки\n  /music\n    1.mp3\n"},
        {"no tracks, no folders", {"/m"}, {}, "Папки\n"},
    };
    for (const Case& c : cases) {
        // The order of the paths is the order in which folders and files must appear, mixed within
        // a folder: in the first case folder b stands between 1.mp3 and 5.mp3.
        const std::vector<TTrackEntry> tracks = TracksAt(c.paths);
        // Built at once from the tree's tracks, and grown one fill at a time: the same branch.
        TCollectionTree built;
        // The roots are set and the tracks added while the branch is off, so turning it on has to
        // build it from tracks the tree already holds.
        built.SetFolderRoots(c.roots);
        built.FillFromTracks(tracks);
        EXPECT_EQ(RenderFolders(built), "") << c.name;
        built.SetShowsFolders(true);
        TCollectionTree grown;
        grown.SetFolderRoots(c.roots);
        grown.SetShowsFolders(true);
        for (const TTrackEntry& track : tracks) {
            // One track a fill makes the branch find the folders again each time, where a single
            // fill could remember them as it went.
            grown.FillFromTracks({track});
        }
        for (const TCollectionTree* tree : {&built, &grown}) {
            EXPECT_EQ(RenderFolders(*tree), c.expected) << c.name;
            // The folder branch must stay the last root, so the places of the two fixed roots do
            // not change when it comes or goes.
            EXPECT_EQ(tree->Top().Children().back().get(), tree->FoldersNode()) << c.name;
            ExpectLinksHold(tree->Top());
            for (const auto& root : tree->Top().Children()) {
                ExpectIdsInTreeOrder(*root);
            }
        }
        // The folder track node shares the file's entry with the other two.
        if (!c.paths.empty()) {
            // Follows the first child down to the first track. With no paths the branch has no
            // children and front() would have nothing to give, hence the test around it. The
            // branch keeps the order found, so the track reached is the first path's.
            const TTreeNode* track = built.FoldersNode();
            while (track->Track() == nullptr) {
                track = track->Children().front().get();
            }
            EXPECT_EQ(track->Track()->Title(), "title of " + c.paths.front()) << c.name;
        }
    }
}

TEST(CollectionTreeFolders, OnOffIsOneRootAppendedOrRemovedAndFillsAppendARangePerParent) {
    TCollectionTree tree;
    tree.SetFolderRoots({"/m"});
    // Filled before the observer is added, so the ranges recorded below come from turning the
    // branch on.
    tree.FillFromTracks(TracksAt({"/m/a/1.mp3", "/m/2.mp3"}));
    RecordingObserver observer;
    tree.AddObserver(&observer);
    EXPECT_FALSE(tree.ShowsFolders());
    EXPECT_EQ(tree.FoldersNode(), nullptr);

    tree.SetShowsFolders(true);
    ASSERT_TRUE(tree.ShowsFolders());
    // The top node has an empty text, so the line starts with a space. Row 2 follows the two fixed
    // roots, and the one range brings the whole branch, with its folders and tracks already in it.
    EXPECT_EQ(RecordingObserver::Lines(observer.ranges), std::vector<std::string>{" 2-2"});
    EXPECT_EQ(tree.Top().Children()[2].get(), tree.FoldersNode());

    observer.ranges.clear();
    tree.FillFromTracks(TracksAt({"/m/a/3.mp3", "/m/c/4.mp3", "/m/a/5.mp3", "/m/c/d/6.mp3"}));
    // Folder a held one file, so the two new ones are rows 1-2, told once although another
    // folder's file came between them. Folder c is new and takes row 2 of /m; its file and the
    // folder d inside it arrive with it and are not told apart.
    EXPECT_EQ(FolderBranchLines(observer.ranges), (std::vector<std::string>{"a 1-2", "/m 2-2"}));
    EXPECT_EQ(RenderFolders(tree),
              "Папки\n  /m\n    a\n      1.mp3\n      3.mp3\n      5.mp3\n    2.mp3\n"
              "    c\n      4.mp3\n      d\n        6.mp3\n");
    ExpectLinksHold(tree.Top());

    const std::string shown = RenderFolders(tree);
    tree.SetShowsFolders(false);
    // Turning the branch off tells one range at the top, not one for each folder or track below.
    EXPECT_EQ(RecordingObserver::Lines(observer.removed), std::vector<std::string>{" 2-2"});
    EXPECT_EQ(tree.FoldersNode(), nullptr);
    EXPECT_EQ(tree.Top().Children().size(), 2u);
    tree.SetShowsFolders(true);
    // Built again from the tracks, the branch has the order it had when it grew fill by fill.
    EXPECT_EQ(RenderFolders(tree), shown);
    tree.RemoveObserver(&observer);
}

TEST(CollectionTreeFolders, FollowsRemovalsUpdatesAndTrackStates) {
    TCollectionTree tree;
    tree.SetFolderRoots({"/m"});
    tree.SetShowsFolders(true);
    // Folder /m now holds a, 3.mp3 and c, in that order, and a holds b and 2.mp3. The row numbers
    // expected below follow from this.
    tree.FillFromTracks(TracksAt({"/m/a/b/1.mp3", "/m/a/2.mp3", "/m/3.mp3", "/m/c/4.mp3"}));
    RecordingObserver observer;
    tree.AddObserver(&observer);

    // A folder left empty goes with its tracks, as one range of its parent.
    tree.RemoveTracks(
        [](std::string_view path) { return path == "/m/a/b/1.mp3" || path == "/m/c/4.mp3"; });
    EXPECT_EQ(RenderFolders(tree), "Папки\n  /m\n    a\n      2.mp3\n    3.mp3\n");
    // Folder b goes as row 0 of a, and c as row 2 of /m. The emptied folder itself is told, at the
    // highest level that goes, and not the track inside it; a stays, as it still has 2.mp3.
    EXPECT_EQ(FolderBranchLines(observer.removed), (std::vector<std::string>{"a 0-0", "/m 2-2"}));
    ExpectLinksHold(tree.Top());

    // New tags move the file in the other branches; here it stays, with the new entry.
    tree.RemoveObserver(&observer);  // new groups are announced empty before the move
    // The performer and album both change, so the file's nodes in those branches go to new groups.
    // The path is the same, and the path alone decides the place in the folder branch.
    tree.UpdateTracks({TTrackEntry("/m/3.mp3", "New", "Q", "B", "", "")});
    tree.AddObserver(&observer);
    const TTreeNode& three = *tree.FoldersNode()->Children()[0]->Children()[1];
    EXPECT_EQ(three.Text(), "3.mp3");
    EXPECT_EQ(three.Track()->Title(), "New");
    EXPECT_NE(ChildByText(tree.PerformersNode(), "Q"), nullptr);

    tree.AnnounceTrackStates([](std::string_view path) { return path == "/m/3.mp3"; });
    // A file has three nodes with the folder branch on, and a view must be told of each. The
    // folder node comes last.
    ASSERT_EQ(observer.state_changed.size(), 3u);
    EXPECT_EQ(observer.state_changed.back(), &three);

    // A later fill finds the folders again after the removals.
    observer.ranges.clear();
    tree.FillFromTracks(TracksAt({"/m/a/b/7.mp3"}));
    // Folder b was removed above, so it is made anew and goes after 2.mp3 as row 1. A lookup that
    // still remembered the removed node would lead the track to a parent that is gone.
    EXPECT_EQ(FolderBranchLines(observer.ranges), std::vector<std::string>{"a 1-1"});

    observer.removed.clear();
    tree.RemoveTracks([](std::string_view) { return true; });
    EXPECT_EQ(RenderFolders(tree), "Папки\n");
    // With all the tracks gone, /m goes as the single row 0 of the branch. The root stays, for the
    // branch is still switched on.
    EXPECT_EQ(FolderBranchLines(observer.removed), std::vector<std::string>{"Папки 0-0"});
    tree.RemoveObserver(&observer);
}

TEST(CollectionTreeFolders, ClearKeepsTheEmptyBranchWhoseNodesCannotBeRenamed) {
    TCollectionTree tree;
    tree.SetFolderRoots({"/m"});
    tree.SetShowsFolders(true);
    tree.FillFromTracks(TracksAt({"/m/a/1.mp3"}));
    const TTreeNode& root = *tree.FoldersNode();
    const TTreeNode& m = *root.Children()[0];
    const TTreeNode& a = *m.Children()[0];
    // One node of each kind in the branch: its root, an added folder, a folder below it and a
    // track.
    for (const TTreeNode* node :
         std::vector<const TTreeNode*>{&root, &m, &a, a.Children()[0].get()}) {
        // Copied before the attempt, so the comparison after it is with the earlier text and not
        // with whatever the node shows by then.
        const std::string text(node->Text());
        EXPECT_FALSE(tree.RenameNode(*node, "x")) << text;
        EXPECT_EQ(node->Text(), text);
    }
    // The same file can be renamed under its performer, so the refusal belongs to the folder
    // branch and not to the track.
    EXPECT_TRUE(tree.RenameNode(*tree.PerformersNode().Children()[1]->Children()[0], "mine"));

    tree.SetExpanded(*tree.FoldersNode(), true);
    tree.Clear();
    EXPECT_EQ(Render(tree), "Альбомы\n  Неивестные\nИспольнители и группы\n  Неисвестные\nПапки\n");
    EXPECT_FALSE(tree.FoldersNode()->Expanded());
    // The four fixed nodes take ids first, so the branch's root has the fifth: clearing starts the
    // numbering again, as in a new tree.
    EXPECT_EQ(tree.FoldersNode()->Id(), 5u);
}

TEST(CollectionTreeFolders, NewAddedFoldersTakeTheirTracks) {
    TCollectionTree tree;
    tree.SetShowsFolders(true);
    tree.FillFromTracks(TracksAt({"/m/a/1.mp3", "/m/2.mp3"}));
    EXPECT_EQ(RenderFolders(tree), "Папки\n  /m/a\n    1.mp3\n  /m\n    2.mp3\n");
    // Opened so that the next change shows whether the fold lives on; the folder is then made
    // again below /m.
    tree.SetExpanded(*tree.FoldersNode()->Children()[0], true);

    tree.SetFolderRoots({"/m"});
    // Both tracks now lie below the added /m. What was a folder shown by its full path becomes
    // "a", by its name alone.
    EXPECT_EQ(RenderFolders(tree), "Папки\n  /m\n    a\n      1.mp3\n    2.mp3\n");
    EXPECT_FALSE(tree.FoldersNode()->Children()[0]->Children()[0]->Expanded())
        << "new rows, shut as a view shows them";
    ExpectLinksHold(tree.Top());

    // Folders that place no track elsewhere change nothing.
    RecordingObserver observer;
    tree.AddObserver(&observer);
    // No track lies below /elsewhere, and /m/a is inside /m, which as the outermost folder still
    // holds the tracks. The placing is the same, so the branch must not be built again, which
    // would shut the user's open folders for nothing.
    tree.SetFolderRoots({"/m", "/elsewhere", "/m/a"});
    EXPECT_TRUE(observer.ranges.empty());
    EXPECT_TRUE(observer.removed.empty());
    tree.RemoveObserver(&observer);

    // Without added folders each file hangs under its own folder's path again, as before the first
    // change.
    tree.SetFolderRoots({});
    EXPECT_EQ(RenderFolders(tree), "Папки\n  /m/a\n    1.mp3\n  /m\n    2.mp3\n");
}

TEST(CollectionTreeFolders, RestoresTheBranchWithItsOpenFoldersOrMakesOrDropsIt) {
    const std::vector<TTrackEntry> tracks = TracksAt({"/m/a/1.mp3", "/m/2.mp3"});
    const auto file_of = [](const TTreeNode& track) -> std::int64_t {
        return track.Track()->Path() == "/m/a/1.mp3" ? 0 : 1;
    };
    const auto track_of = [&](std::int64_t file) {
        return file == 0 || file == 1 ? tracks[static_cast<std::size_t>(file)] : TTrackEntry();
    };
    // Both trees take the same steps and differ in the folder branch alone, so they can serve as
    // the expected results for each other's restores.
    const auto make = [&](TCollectionTree& tree, bool folders) {
        tree.SetFolderRoots({"/m"});
        tree.SetShowsFolders(folders);
        tree.FillFromTracks(tracks);
    };
    TCollectionTree with;
    make(with, true);
    // Opens folder a below /m, the one mark that must come back when the branch is restored from
    // its rows and must be missing when it is made afresh.
    with.SetExpanded(*with.FoldersNode()->Children()[0]->Children()[0], true);
    TCollectionTree without;
    make(without, false);
    const std::vector<TTreeNodeRow> rows = TTreeRows::Of(with, file_of);

    {
        TCollectionTree restored;
        restored.SetFolderRoots({"/m"});
        // Switched on before the restore, because this setting decides whether the stored branch
        // is taken, made or dropped.
        restored.SetShowsFolders(true);
        ASSERT_TRUE(TTreeRows::Restore(restored, rows, track_of));
        EXPECT_EQ(RenderTree(restored, true), RenderTree(with, true));
        EXPECT_EQ(TTreeRows::Of(restored, file_of).size(), rows.size());
        ExpectLinksHold(restored.Top());
        // The folders are found again: a fill goes to the restored nodes.
        restored.FillFromTracks(TracksAt({"/m/a/3.mp3"}));
        EXPECT_EQ(RenderFolders(restored),
                  "Папки\n  /m\n    a\n      1.mp3\n      3.mp3\n    2.mp3\n");
        // A restored folder is still known as a folder, so it refuses a rename just as one made by
        // a fill does.
        EXPECT_FALSE(restored.RenameNode(*restored.FoldersNode()->Children()[0], "x"));
    }
    {
        // Stored with the branch off: made afresh, its folders shut.
        TCollectionTree restored;
        restored.SetFolderRoots({"/m"});
        restored.SetShowsFolders(true);
        ASSERT_TRUE(TTreeRows::Restore(restored, TTreeRows::Of(without, file_of), track_of));
        std::string shut = RenderFolders(with, true);
        // Drops the open marks from the drawing, which leaves the same branch with its folders
        // shut.
        std::erase(shut, '+');
        EXPECT_EQ(RenderFolders(restored, true), shut);
        ExpectIdsInTreeOrder(*restored.FoldersNode());
    }
    {
        // Stored with the branch, shown without it.
        TCollectionTree restored;
        ASSERT_TRUE(TTreeRows::Restore(restored, rows, track_of));
        EXPECT_EQ(restored.FoldersNode(), nullptr);
        // The rows of the folder branch are left out, and the other two branches must be as if it
        // had never been stored.
        EXPECT_EQ(RenderTree(restored, true), RenderTree(without, true));
    }

    // Depth-first: [10] Папки, [11] /m, [12] a, [13] 1.mp3, [14] 2.mp3.
    ASSERT_EQ(rows.size(), 15u);
    // Checks the listing above, since the cases change rows by index: if the order shifted, they
    // would damage other rows than their names say.
    ASSERT_EQ(rows[13].File, 0);
    const TNodeId next = rows.back().Id + 100;
    struct Case {
        const char* name;
        std::function<void(std::vector<TTreeNodeRow>&)> damage;
    };
    const Case cases[] = {
        {"a track right under the branch's root", [](auto& r) { r[14].Parent = r[10].Id; }},
        {"a file missing from the folder branch", [](auto& r) { r.erase(r.begin() + 14); }},
        {"a file twice in the folder branch",
         [&](auto& r) {
             // File 0 is already in folder a, at r[13]; this adds it a second time, right under
             // /m.
             r.push_back({next, r[11].Id, std::nullopt, 0, false});
         }},
        {"a node below a folder track",
         [&](auto& r) {
             r.push_back({next, r[13].Id, "Deep", -1, false});
         }},
        {"a fourth root",
         [&](auto& r) {
             // The folder branch may be a third root, but a fourth is refused.
             r.push_back({next, 0, "Fourth", -1, false});
         }},
        {"folders deeper than any path",
         [&](auto& r) {
             // Starts at folder a and makes each new folder the parent of the next: 2048 levels in
             // one line. A restore has to refuse such a chain and not follow it down.
             TNodeId parent = r[12].Id;
             for (TNodeId id = next; id < next + 2048; ++id) {
                 r.push_back({id, parent, "d", -1, false});
                 parent = id;
             }
         }},
    };
    for (const Case& c : cases) {
        std::vector<TTreeNodeRow> damaged = rows;
        c.damage(damaged);
        TCollectionTree target;
        // The branch is switched on so that a refused restore leaves something to look at: its
        // root must still be there, with nothing from the damaged rows below it.
        target.SetShowsFolders(true);
        EXPECT_FALSE(TTreeRows::Restore(target, damaged, track_of)) << c.name;
        EXPECT_EQ(RenderFolders(target), "Папки\n") << c.name;
    }
}

}  // namespace
}  // namespace mp3skelno
