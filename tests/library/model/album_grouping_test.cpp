// The tree grouped as listeners mean albums: by text and album performer, with discs, and with
// albums inside performers. Built on entries, as the tags give them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "library/model/album_identity.h"
#include "library/model/collection_tree.h"
#include "library/model/tree_rows.h"
#include "tree_render.h"

namespace mp3skelno {
namespace {

using test::ChildNamed;
using test::RenderNode;
using test::RenderTree;

// The flag after the identity puts albums inside the performers' groups. It is off here because
// the cases that use this choice look at the albums branch alone; kEverything turns it on and is
// used where both branches are compared.
constexpr TGroupingChoice kByPerformer{TAlbumIdentity::kTitleAndPerformer, false};
constexpr TGroupingChoice kEverything{TAlbumIdentity::kTitleAndPerformer, true};

// A track as a test case spells it. The members from number on have defaults, so a case gives just
// the leading fields it cares about. The texts are views, so they must outlive the entries'
// making; the cases pass string literals, which do.
struct Track {
    std::string_view path;
    std::string_view artist;
    std::string_view album;
    int number = 0;
    TAlbumFacts facts = {};
    std::string_view year = {};
};

TTrackEntry EntryOf(const Track& t) {
    // The title is the file name up to its first dot, so the expected trees can name tracks
    // briefly: "/m/q/1.mp3" gives "1". In a path without a slash rfind returns npos, which plus
    // one wraps to 0 and keeps the whole text.
    const std::string_view name = t.path.substr(t.path.rfind('/') + 1);
    return TTrackEntry(t.path, name.substr(0, name.find('.')), t.artist, t.album, t.year, "",
                       t.number, t.facts);
}

// What the tags say of the album beyond its text.
TAlbumFacts Facts(std::string_view album_artist, int disc = 0, std::string_view disc_title = {},
                  bool compilation = false) {
    // Starts from the default facts and sets four of them. Disc 0 stands for no disc number, as it
    // does in the disc name tests below.
    TAlbumFacts facts;
    facts.AlbumArtist = album_artist;
    facts.Disc = disc;
    facts.DiscTitle = disc_title;
    facts.Compilation = compilation;
    return facts;
}
// A disc number with no album performer, so a track marked this way is still grouped by its own
// artist.
TAlbumFacts OnDisc(int disc) {
    return Facts({}, disc);
}

// Keeps the order of the tracks, which matters twice: groups come in order of first appearance,
// and the storing test uses a track's index here as its file key.
std::vector<TTrackEntry> Entries(const std::vector<Track>& tracks) {
    std::vector<TTrackEntry> entries;
    for (const Track& t : tracks) {
        entries.push_back(EntryOf(t));
    }
    return entries;
}

// The tree as RenderTree draws it, open nodes marked "+".
void RenderFolds(const TTreeNode& node, int depth, std::string& out) {
    // Two spaces a level, written before the mark, so an open node at depth 1 reads "  +GH". The
    // node's line goes out before its children's, which gives the same top-down order that Branch
    // draws.
    out.append(2 * static_cast<std::size_t>(depth), ' ');
    out.append(node.Expanded() ? "+" : "").append(node.Text()).push_back('\n');
    for (const auto& child : node.Children()) {
        RenderFolds(*child, depth + 1, out);
    }
}
// Starts at the children of the top node, so that node, which a view does not show, takes no line
// and the roots stand at depth 0.
std::string Folds(const TCollectionTree& tree) {
    std::string out;
    for (const auto& root : tree.Top().Children()) {
        RenderFolds(*root, 0, out);
    }
    return out;
}

// Draws one root with its own text on the first line and without details, so a test can pin one
// branch and leave the others out of its expected text.
std::string Branch(const TTreeNode& root) {
    std::string out;
    RenderNode(root, 0, false, out);
    return out;
}

// Parent, Row and the growing ids must hold at every depth, for a view and the store.
void ExpectLinksHold(const TTreeNode& node) {
    // A failed ASSERT leaves just the call it is in, so the callers go on to the next sibling and
    // one broken node does not hide the rest. The ids must rise from parent to child and from one
    // sibling to the next, because stored rows are put back in order by id. For the first child
    // there is no earlier sibling, so it is held against the parent alone.
    for (std::size_t i = 0; i < node.Children().size(); ++i) {
        const TTreeNode& child = *node.Children()[i];
        ASSERT_EQ(child.Parent(), &node) << child.Text();
        ASSERT_EQ(child.Row(), static_cast<int>(i)) << child.Text();
        ASSERT_GT(child.Id(), node.Id()) << child.Text();
        if (i > 0) {
            ASSERT_GT(child.Id(), node.Children()[i - 1]->Id()) << child.Text();
        }
        ExpectLinksHold(child);
    }
}

TEST(AlbumIdentity, ReadsDiscNamesAndMarks) {
    // Disc 0 means the name is not that of a disc. "CD 2001" gives 0 because a year is not taken
    // for a disc number, while "[Disc 12]" shows that two digits are. "CDs" and "Discovery" begin
    // like a disc name but have no number after it.
    for (const auto& [name, disc] :
         std::vector<std::pair<std::string_view, int>>{{"CD1", 1},
                                                       {"CD 2", 2},
                                                       {"cd_3", 3},
                                                       {"Disc 1", 1},
                                                       {"disk2", 2},
                                                       {"Диск 2", 2},
                                                       {"(CD1)", 1},
                                                       {"[Disc 12]", 12},
                                                       {"CD 2001", 0},
                                                       {"CDs", 0},
                                                       {"Discovery", 0}}) {
        EXPECT_EQ(DiscOfName(name), disc) << name;
    }
    // A mark needs both a disc word and some text before it. "Album 2" has a bare number and stays
    // whole, and "CD1" would leave an empty base, so it stays whole too, with disc 0.
    for (const auto& [text, base, disc] :
         std::vector<std::tuple<std::string_view, std::string_view, int>>{
             {"Album (CD1)", "Album", 1},
             {"Album [Disc 2]", "Album", 2},
             {"Альбом, диск 1", "Альбом", 1},
             {"Album - CD 2", "Album", 2},
             {"Album 2", "Album 2", 0},
             {"CD1", "CD1", 0},
             {"Best of 1999", "Best of 1999", 0}}) {
        const TDiscMark mark = SplitDiscMark(text);
        EXPECT_EQ(mark.Base, base) << text;
        EXPECT_EQ(mark.Disc, disc) << text;
    }
    // A folder named as a disc is stepped over, so the tracks of CD1 and CD2 meet in one album
    // folder. Without this step an album spread over such folders would look like two.
    EXPECT_EQ(AlbumFolderOf("/m/Album/CD2/01.mp3"), "/m/Album");
    EXPECT_EQ(AlbumFolderOf("/m/Album/01.mp3"), "/m/Album");
}

TEST(AlbumGrouping, AnAlbumIsItsTextAndItsPerformer) {
    const TAlbumFacts va = Facts("Various Artists");
    const TAlbumFacts marked = Facts({}, 0, {}, true);
    // One grouping rule a case: the tracks in the order they are added, and the albums branch they
    // must give.
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        const char* albums;
    };
    // In the expected texts the fixed unknown node comes first, with tracks or without. The
    // performer follows the dash just where two albums share a text: "Greatest Hits — Queen"
    // stands beside "Greatest Hits — ABBA", while an album alone in its text shows the text by
    // itself. A compilation has no single performer to show, so it keeps the bare text even beside
    // "Hits — Q".
    const Case cases[] = {
        {"two albums of one text by two performers",
         {{"/m/q/1.mp3", "Queen", "Greatest Hits"},
          {"/m/a/1.mp3", "ABBA", "Greatest Hits"},
          {"/m/q/2.mp3", "Queen", "Greatest Hits"}},
         "Альбомы\n  Неивестные\n  Greatest Hits — Queen\n    1\n    2\n"
         "  Greatest Hits — ABBA\n    1\n"},
        {"a compilation with an album performer, over two folders",
         {{"/m/c1/1.mp3", "A", "Hits", 0, va}, {"/m/c2/2.mp3", "B", "Hits", 0, va}},
         "Альбомы\n  Неивестные\n  Hits\n    1\n    2\n"},
        {"a compilation marked without an album performer, over two folders",
         {{"/m/c1/1.mp3", "A", "Hits", 0, marked}, {"/m/c2/2.mp3", "B", "Hits", 0, marked}},
         "Альбомы\n  Неивестные\n  Hits\n    1\n    2\n"},
        {"a compilation neither named nor marked stays one album in its folder",
         {{"/m/c/1.mp3", "A", "Hits"}, {"/m/c/2.mp3", "B", "Hits"}},
         "Альбомы\n  Неивестные\n  Hits\n    1\n    2\n"},
        {"a compilation beside a performer's album of its text shows its text alone",
         {{"/m/c/1.mp3", "A", "Hits"}, {"/m/c/2.mp3", "B", "Hits"}, {"/m/q/3.mp3", "Q", "Hits"}},
         "Альбомы\n  Неивестные\n  Hits\n    1\n    2\n  Hits — Q\n    3\n"},
        {"an album over two folders with one album performer",
         {{"/m/x/1.mp3", "A", "Live", 0, Facts("Band")},
          {"/m/y/2.mp3", "B", "Live", 0, Facts("Band")}},
         "Альбомы\n  Неивестные\n  Live\n    1\n    2\n"},
        {"ID3v1 files of one text in two folders by two performers",
         {{"/m/x/1.mp3", "A", "Live"}, {"/m/y/2.mp3", "B", "Live"}},
         "Альбомы\n  Неивестные\n  Live — A\n    1\n  Live — B\n    2\n"},
        {"ID3v1 files of one performer in two folders",
         {{"/m/x/1.mp3", "A", "Live"}, {"/m/y/2.mp3", "A", "Live"}},
         "Альбомы\n  Неивестные\n  Live\n    1\n    2\n"},
        {"two discs by the disc number",
         {{"/m/d/11.mp3", "A", "Double", 1, OnDisc(1)},
          {"/m/d/21.mp3", "A", "Double", 1, OnDisc(2)},
          {"/m/d/12.mp3", "A", "Double", 2, OnDisc(1)}},
         "Альбомы\n  Неивестные\n  Double\n    Диск 1\n      11\n      12\n    Диск 2\n"
         "      21\n"},
        {"two discs by folders, a disc's own title shown",
         {{"/m/d/CD1/a.mp3", "A", "Double"},
          {"/m/d/CD2/b.mp3", "A", "Double", 0, Facts({}, 0, "Encores")}},
         "Альбомы\n  Неивестные\n  Double\n    Диск 1\n      a\n    Encores\n      b\n"},
        {"two discs by marked texts",
         {{"/m/d/a.mp3", "A", "Double (CD1)"}, {"/m/d/b.mp3", "A", "Double (CD2)"}},
         "Альбомы\n  Неивестные\n  Double\n    Диск 1\n      a\n    Диск 2\n      b\n"},
        {"a marked text alone keeps its mark",
         {{"/m/d/a.mp3", "A", "Double (CD1)"}, {"/m/d/b.mp3", "A", "Double (CD1)"}},
         "Альбомы\n  Неивестные\n  Double (CD1)\n    a\n    b\n"},
        {"no album text: the unknown group",
         {{"/m/u/a.mp3", "A", ""}},
         "Альбомы\n  Неивестные\n    a\n"},
    };
    for (const Case& c : cases) {
        // In one fill and one track a fill, as a long add comes in batches.
        for (const bool one_by_one : {false, true}) {
            // A new tree for each way of filling, so the second way does not find groups left by
            // the first. Both must end in the same branch, which means a later fill has to rename
            // or split groups that an earlier one made.
            TCollectionTree tree(TGrouping::For(kByPerformer));
            const std::vector<TTrackEntry> entries = Entries(c.tracks);
            if (one_by_one) {
                for (const TTrackEntry& entry : entries) {
                    tree.FillFromTracks({entry});
                }
            } else {
                tree.FillFromTracks(entries);
            }
            // Added one by one, "Double (CD1)" is alone in its fill and keeps its mark, as in the
            // case after it, so the expected text holds for the single fill alone. The name is
            // wrapped in a string_view because comparing two char pointers would compare
            // addresses.
            if (one_by_one && std::string_view(c.name) == "two discs by marked texts") {
                continue;  // marks agree only within one fill
            }
            EXPECT_EQ(Branch(tree.AlbumsNode()), c.albums)
                << c.name << " one by one " << one_by_one;
            // Runs for both ways of filling, since nodes moved under a new disc group must have
            // their parents and rows set again, which the drawn text would not show.
            ExpectLinksHold(tree.Top());
        }
    }
}

TEST(AlbumGrouping, TheDefaultChoiceGroupsAsBefore) {
    // The two tracks share an album text but differ in performer and in disc, so either finer
    // rule, had it been on, would show as a split.
    const std::vector<TTrackEntry> entries =
        Entries({{"/m/q/1.mp3", "Queen", "Greatest Hits", 1, OnDisc(1)},
                 {"/m/a/1.mp3", "ABBA", "Greatest Hits", 1, OnDisc(2)}});
    // One tree gets no grouping at all and the other the default choice spelt out. Comparing the
    // two shows that they agree; the literal text further down shows what they agree on.
    TCollectionTree by_texts;
    TCollectionTree chosen(TGrouping::For({}));
    by_texts.FillFromTracks(entries);
    chosen.FillFromTracks(entries);
    EXPECT_EQ(RenderTree(chosen), RenderTree(by_texts));
    EXPECT_EQ(Branch(chosen.AlbumsNode()),
              "Альбомы\n  Неивестные\n  Greatest Hits\n    1\n    1\n");
}

// Files named by their place in `all`, as the store names them by key.
std::int64_t FileOf(const std::vector<TTrackEntry>& all, const TTreeNode& node) {
    // The index of the entry with the node's path, found by a plain scan. The node must be a
    // track, since its entry is read without a test. No match gives -1, the value that rows
    // without a file hold.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (SamePath(all[i], *node.Track())) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

// The sizes are asserted first, so the loop cannot read past the end of the shorter list. Rows are
// compared in order, ids included: a restored tree must keep the stored ids, not merely the same
// shape.
void ExpectSameRows(const std::vector<TTreeNodeRow>& a, const std::vector<TTreeNodeRow>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Id, b[i].Id);
        EXPECT_EQ(a[i].Parent, b[i].Parent);
        EXPECT_EQ(a[i].Text, b[i].Text);
        EXPECT_EQ(a[i].File, b[i].File);
        EXPECT_EQ(a[i].Expanded, b[i].Expanded);
    }
}

TEST(AlbumGrouping, ASecondDiscArrivingSplitsTheAlbumAndTheStoredTreeComesBack) {
    // The tracks come in three steps: the first two make an album of one disc, the next two bring
    // a second disc and another performer's album of the same text, and the last is held back
    // until the tree has been stored and restored.
    std::vector<TTrackEntry> all =
        Entries({{"/m/q/1.mp3", "Queen", "Greatest Hits", 1, OnDisc(1)},
                 {"/m/q/2.mp3", "Queen", "Greatest Hits", 2, OnDisc(1)},
                 {"/m/q/3.mp3", "Queen", "Greatest Hits", 1, OnDisc(2)},
                 {"/m/a/1.mp3", "ABBA", "Greatest Hits", 1},
                 {"/m/q/4.mp3", "Queen", "Greatest Hits", 3, OnDisc(2)}});
    TCollectionTree tree(TGrouping::For(kEverything));
    // With one disc known, the album holds its tracks directly. A disc level appears when a second
    // disc arrives, which is what the next fill brings about.
    tree.FillFromTracks({all[0], all[1]});
    const TTreeNode& album = *ChildNamed(tree.AlbumsNode(), "Greatest Hits");
    // From here the album's text differs from the text of its tags. Whatever joins it later must
    // be matched by what the album stands for, not by what it shows.
    ASSERT_TRUE(tree.RenameNode(album, "Hits of Queen"));
    tree.SetExpanded(album, true);
    // Counts the nodes moved from one parent to another and ignores the other calls it gets.
    struct Moves : TTreeObserver {
        void BeginAppend(const TTreeNode&, int, int) override {}
        void EndAppend() override {}
        void TextChanged(const TTreeNode&) override {}
        void BeginMove(const TTreeNode&, int, const TTreeNode&, int) override { ++moves; }
        int moves = 0;
    } moves;
    tree.AddObserver(&moves);
    // The disc 2 track splits the renamed album: tracks 1 and 2 go from the album to a new "Диск
    // 1", and track 3 starts "Диск 2". The fourth track opens an album of its own.
    tree.FillFromTracks({all[2], all[3]});
    tree.RemoveObserver(&moves);
    EXPECT_EQ(moves.moves, 2);  // the tracks of the first disc, each announced
    // The renamed album keeps the user's text without a performer added. The other one still gets
    // its performer, although no two shown texts are now equal, because the texts of the tags are
    // what clash.
    EXPECT_EQ(Branch(tree.AlbumsNode()),
              "Альбомы\n  Неивестные\n  Hits of Queen\n    Диск 1\n      1\n      2\n"
              "    Диск 2\n      3\n  Greatest Hits — ABBA\n    1\n");
    // Inside a performer the album has no disc level and needs no performer after its text. It
    // also keeps the tag's text: the rename was made on the node in the albums branch.
    EXPECT_EQ(Branch(tree.PerformersNode()),
              "Испольнители и группы\n  Неисвестные\n  Queen\n    Greatest Hits\n      1\n"
              "      2\n      3\n  ABBA\n    Greatest Hits\n      1\n");
    ExpectLinksHold(tree.Top());

    // Rows out and rows in: the same tree with the same ids; the restored album still gathers
    // its own tracks, not those of its new text.
    const auto file_of = [&all](const TTreeNode& n) { return FileOf(all, n); };
    // The files are stored as indexes into `all`, and track_of turns an index back into its entry,
    // so both callbacks must use the same unchanged list.
    const std::vector<TTreeNodeRow> rows = TTreeRows::Of(tree, file_of);
    const auto track_of = [&all](std::int64_t file) { return all[static_cast<std::size_t>(file)]; };
    TCollectionTree restored(TGrouping::For(kEverything));
    ASSERT_TRUE(TTreeRows::Restore(restored, rows, track_of));
    ExpectSameRows(TTreeRows::Of(restored, file_of), rows);
    // This track's tags say "Greatest Hits" and disc 2, and no album now shows that text for its
    // performer. It lands under "Hits of Queen", in "Диск 2" after track 3, which shows that the
    // restored album knows its own tags again.
    restored.FillFromTracks({all[4]});
    EXPECT_EQ(Branch(restored.AlbumsNode()),
              "Альбомы\n  Неивестные\n  Hits of Queen\n    Диск 1\n      1\n      2\n"
              "    Диск 2\n      3\n      4\n  Greatest Hits — ABBA\n    1\n");
    ExpectLinksHold(restored.Top());

    // The grouping of today refuses none of it either: a stored nested tree is a tree.
    TCollectionTree flat;
    EXPECT_TRUE(TTreeRows::Restore(flat, rows, track_of));
}

TEST(AlbumGrouping, RegroupingKeepsRenamesAndFoldsWhereTheNodeIsTheSame) {
    // Two performers share one album text, and their tracks alternate in the list. By text the
    // shared album therefore reads 1, 1, 2, which makes a change of order visible later.
    const std::vector<TTrackEntry> all = Entries({{"/m/q/1.mp3", "Queen", "Greatest Hits", 1},
                                                  {"/m/a/1.mp3", "ABBA", "Greatest Hits", 1},
                                                  {"/m/q/2.mp3", "Queen", "Greatest Hits", 2},
                                                  {"/m/a/2.mp3", "ABBA", "Gold", 2}});
    TCollectionTree tree;
    tree.FillFromTracks(all);
    // Drawn before any rename or fold, to be compared with a fresh tree at the end.
    const std::string today = Folds(tree);
    // By text: the album's first track is Queen's, so the album renamed is Queen's after.
    tree.RenameNode(*ChildNamed(tree.AlbumsNode(), "Greatest Hits"), "GH");
    // The album is looked up by its new text, because ChildNamed sees what the node shows now.
    tree.SetExpanded(*ChildNamed(tree.AlbumsNode(), "GH"), true);
    tree.SetExpanded(*ChildNamed(tree.PerformersNode(), "ABBA"), true);
    // Renames the track's node in the performers' branch alone. The node of the same file under
    // the albums still reads "1" in both expected trees.
    tree.RenameNode(*ChildNamed(tree.PerformersNode(), "Queen")->Children()[0], "Song");

    tree.Regroup(TGrouping::For(kEverything));
    // "GH" stays open and keeps the tracks of its first performer; the other performer's tracks
    // leave it for a new, shut album. The album groups now made inside the performers are new as
    // well, so they too are shut, while "ABBA" itself is the same node and stays open.
    EXPECT_EQ(Folds(tree),
              "Альбомы\n  Неивестные\n  +GH\n    1\n    2\n  Greatest Hits — ABBA\n    1\n"
              "  Gold\n    2\n"
              "Испольнители и группы\n  Неисвестные\n  Queen\n    Greatest Hits\n      Song\n"
              "      2\n  +ABBA\n    Greatest Hits\n      1\n    Gold\n      2\n");
    ExpectLinksHold(tree.Top());

    tree.Regroup(TGrouping::For({}));
    // Back by text, the two albums join again under the renamed one. Its tracks now read 1, 2, 1
    // and not 1, 1, 2, because they follow the order the split tree held them in, not that of the
    // first fill.
    EXPECT_EQ(Folds(tree),
              "Альбомы\n  Неивестные\n  +GH\n    1\n    2\n    1\n  Gold\n    2\n"
              "Испольнители и группы\n  Неисвестные\n  Queen\n    Song\n    2\n  +ABBA\n"
              "    1\n    2\n");
    ExpectLinksHold(tree.Top());
    // Unchanged by what it went through, but the user's renames and folds.
    TCollectionTree fresh;
    fresh.FillFromTracks(all);
    EXPECT_EQ(Folds(fresh), today);
}

TEST(AlbumGrouping, RemovalsAndUpdatesGoThroughTheNestedGroups) {
    // The last track has no album text and the fourth is another performer's album of the same
    // text, so one tree covers discs, a clash of texts and the unknown node together.
    std::vector<TTrackEntry> all = Entries({{"/m/d/1.mp3", "A", "Double", 1, OnDisc(1)},
                                            {"/m/d/2.mp3", "A", "Double", 1, OnDisc(2)},
                                            {"/m/d/3.mp3", "A", "Double", 2, OnDisc(2)},
                                            {"/m/e/1.mp3", "B", "Double", 1},
                                            {"/m/f/1.mp3", "A", ""}});
    TCollectionTree tree(TGrouping::For(kEverything));
    tree.FillFromTracks(all);
    EXPECT_EQ(Branch(tree.AlbumsNode()),
              "Альбомы\n  Неивестные\n    1\n  Double — A\n    Диск 1\n      1\n    Диск 2\n"
              "      2\n      3\n  Double — B\n    1\n");
    // A track without an album hangs right under its performer, beside the album groups; no
    // unknown album is made inside a performer.
    EXPECT_EQ(Branch(tree.PerformersNode()),
              "Испольнители и группы\n  Неисвестные\n  A\n    Double\n      1\n      2\n"
              "      3\n    1\n  B\n    Double\n      1\n");

    // The first disc emptied goes; the album keeps its disc group for the one left. The other
    // album of the text gone, the first shows its text alone again.
    tree.RemoveTracks(
        [](std::string_view path) { return path == "/m/d/1.mp3" || path == "/m/e/1.mp3"; });
    EXPECT_EQ(Branch(tree.AlbumsNode()),
              "Альбомы\n  Неивестные\n    1\n  Double\n    Диск 2\n      2\n      3\n");
    // The performer whose last track was removed is gone, and so is the album inside it: emptied
    // groups go at each level, not just the lowest.
    EXPECT_EQ(Branch(tree.PerformersNode()),
              "Испольнители и группы\n  Неисвестные\n  A\n    Double\n      2\n      3\n"
              "    1\n");
    ExpectLinksHold(tree.Top());

    // Retagged: one track to a new album (made on the way), one only retitled in place.
    tree.UpdateTracks({TTrackEntry("/m/d/3.mp3", "3", "A", "Single", "", "", 1),
                       TTrackEntry("/m/d/2.mp3", "Two", "A", "Double", "", "", 1, OnDisc(2))});
    // Track 3 comes back with no disc, so "Single" holds it directly. Track 2 keeps its album and
    // disc, so its node stays where it was and takes the new title.
    EXPECT_EQ(Branch(tree.AlbumsNode()),
              "Альбомы\n  Неивестные\n    1\n  Double\n    Диск 2\n      Two\n  Single\n    3\n");
    EXPECT_EQ(Branch(tree.PerformersNode()),
              "Испольнители и группы\n  Неисвестные\n  A\n    Double\n      Two\n    1\n"
              "    Single\n      3\n");
    ExpectLinksHold(tree.Top());
    EXPECT_EQ(tree.AlbumTrackOf("/m/d/2.mp3")->Text(), "Two");
    // One node under the albums and one under the performers; the folder branch, which would add a
    // third, is still off.
    EXPECT_EQ(tree.TrackNodesOf("/m/d/3.mp3").size(), 2u);

    tree.SetShowsFolders(true);  // built from the album branch's tracks at every depth
    // No added folders were set, so each folder shows its full path. The tracks show their file
    // names here: "2.mp3", although its title is now "Two".
    EXPECT_EQ(Branch(*tree.FoldersNode()),
              "Папки\n  /m/d\n    2.mp3\n    3.mp3\n  /m/f\n    1.mp3\n");
}

}  // namespace
}  // namespace mp3skelno
