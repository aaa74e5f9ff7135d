/*
 * Builds small collection trees in memory and checks the order in which TTreeOrder lists their
 * nodes. Most tests fill a tree in a deliberately shuffled order, lay a TTreeOrder over it and
 * compare the indented text of a recursive walk with the expected one; the others look at the
 * children of one node or ask about pairs of nodes. FillShuffled supplies the tracks shared by
 * several tests, so a change to its table shifts more than one expected text. The groups cover
 * names, numbers, renames, ties, folders, discs and years.
 */
#include "library/search/tree_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_render.h"

namespace mp3skelno {
namespace {

// Writes the children of `node`, never `node` itself, so a call on the top starts with the branch
// roots at no indent. Each level adds two spaces, and a child's whole subtree comes before its
// next sibling.
void RenderSorted(const TTreeOrder& order, const TTreeNode& node, int depth, std::string& out) {
    for (const TTreeNode* child : order.Sorted(node)) {
        out.append(2 * static_cast<std::size_t>(depth), ' ');
        out.append(child->Text()).append("\n");
        RenderSorted(order, *child, depth + 1, out);
    }
}

std::string RenderSorted(const TCollectionTree& tree) {
    std::string out;
    // The temporary order lives until this full expression ends, so the reference passed down the
    // recursion stays valid throughout.
    RenderSorted(TTreeOrder(tree), tree.Top(), 0, out);
    return out;
}

// path, title, performer, album, track number: an album found out of order with an unnumbered
// bonus track, an album numbered only in its file names, two discs with the same file names, and
// a file without tags.
TCollectionTree& FillShuffled(TCollectionTree& tree) {
    const struct {
        const char* path;
        const char* title;
        const char* performer;
        const char* album;
        int number;
    } files[] = {
        {"/m/kino/03 Кончится лето.mp3", "Кончится лето", "Кино", "Группа крови", 3},
        {"/m/kino/01 Группа крови.mp3", "Группа крови", "Кино", "Группа крови", 1},
        {"/m/kino/bonus.mp3", "Бонус", "Кино", "Группа крови", 0},
        {"/m/kino/02 Закрой за мной дверь.mp3", "Закрой за мной дверь", "Кино", "Группа крови", 2},
        {"/m/abba/Track 10.mp3", "Ten", "ABBA", "Gold", 0},
        {"/m/abba/Track 2.mp3", "Two", "ABBA", "Gold", 0},
        {"/m/kino/Звезда.mp3", "Звезда по имени Солнце", "Кино", "Звезда по имени Солнце", 1},
        {"/m/x/song.mp3", "Песня", "", "", 0},
        {"/m/aria/cd2/01.mp3", "Intro 2", "ария", "Live", 1},
        {"/m/aria/cd1/01.mp3", "Intro 1", "ария", "Live", 1},
    };
    std::vector<TTrackEntry> tracks;
    for (const auto& f : files) {
        // The year is empty for every row, so albums under a performer can't be told apart by date
        // here and fall back to their names.
        tracks.emplace_back(f.path, f.title, f.performer, f.album, "", "", f.number);
    }
    tree.FillFromTracks(tracks);
    return tree;
}

// Case doesn't count: by code points "ария" would follow "Кино", yet it comes first. Under a
// performer the album outranks the number: "Звезда по имени Солнце" has number 1 but stays below
// the whole of "Группа крови", even its unnumbered bonus. Number 0 sorts after 1, 2 and 3, and
// "Track 2" goes before "Track 10" by value.
TEST(TreeOrder, AlbumsAndPerformersByNameTracksByNumberThenFileName) {
    TCollectionTree tree;
    FillShuffled(tree);
    // Taken before sorting, to show at the end that the stored order hasn't moved.
    const std::string found = test::RenderTree(tree);
    EXPECT_EQ(RenderSorted(tree),
              "Альбомы\n"
              "  Неивестные\n"
              "    Песня\n"
              "  Группа крови\n"
              "    Группа крови\n"
              "    Закрой за мной дверь\n"
              "    Кончится лето\n"
              "    Бонус\n"
              "  Звезда по имени Солнце\n"
              "    Звезда по имени Солнце\n"
              "  Gold\n"
              "    Two\n"
              "    Ten\n"
              "  Live\n"
              "    Intro 1\n"
              "    Intro 2\n"
              "Испольнители и группы\n"
              "  Неисвестные\n"
              "    Песня\n"
              "  ария\n"
              "    Intro 1\n"
              "    Intro 2\n"
              "  Кино\n"
              "    Группа крови\n"
              "    Закрой за мной дверь\n"
              "    Кончится лето\n"
              "    Бонус\n"
              "    Звезда по имени Солнце\n"
              "  ABBA\n"
              "    Two\n"
              "    Ten\n");
    // Laid over the tree, not applied to it: the stored order is the order of finding.
    EXPECT_EQ(test::RenderTree(tree), found);
}

// A group goes where the text it shows puts it, renamed or not; a renamed track keeps its
// place, which its number and file give.
TEST(TreeOrder, FollowsRenamedGroupsButNotRenamedTracks) {
    TCollectionTree tree;
    FillShuffled(tree);
    const TTreeNode* live = test::ChildNamed(tree.AlbumsNode(), "Live");
    ASSERT_NE(live, nullptr);
    // Moves the group from last place to just after the unnamed one, since "А" precedes "Г".
    tree.RenameNode(*live, "Альбом");
    const TTreeNode* blood = test::ChildNamed(tree.AlbumsNode(), "Группа крови");
    ASSERT_NE(blood, nullptr);
    // By its new text this track would come first of the four; it must stay third, where number 3
    // puts it.
    tree.RenameNode(*test::ChildNamed(*blood, "Кончится лето"), "А");

    const TTreeOrder order(tree);
    std::vector<std::string> groups;
    for (const TTreeNode* node : order.Sorted(tree.AlbumsNode())) {
        groups.emplace_back(node->Text());
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Неивестные", "Альбом", "Группа крови",
                                                "Звезда по имени Солнце", "Gold"}));
    std::vector<std::string> tracks;
    for (const TTreeNode* node : order.Sorted(*blood)) {
        tracks.emplace_back(node->Text());
    }
    EXPECT_EQ(tracks,
              (std::vector<std::string>{"Группа крови", "Закрой за мной дверь", "А", "Бонус"}));
}

// Two groups showing the same text (one renamed to the other's name) and two tracks alike in
// everything the order looks at keep the order in which they were found, both ways round.
TEST(TreeOrder, TiesKeepTheOrderOfFinding) {
    TCollectionTree tree;
    // The first and third tracks differ only in title and share an album, so they become two
    // children of one group, with the other album found between them.
    tree.FillFromTracks({TTrackEntry("/a/x.mp3", "A", "P", "Same", "", "", 1),
                         TTrackEntry("/b/x.mp3", "B", "P", "Other", "", "", 1),
                         TTrackEntry("/a/x.mp3", "C", "P", "Same", "", "", 1)});
    tree.RenameNode(*test::ChildNamed(tree.AlbumsNode(), "Other"), "Same");
    const TTreeOrder order(tree);
    // Index 0 is the group for tracks without an album, which is there even when empty; the named
    // albums start at 1.
    const TTreeNode& first = *tree.AlbumsNode().Children()[1];
    const TTreeNode& second = *tree.AlbumsNode().Children()[2];
    EXPECT_TRUE(order.Before(first, second));
    EXPECT_FALSE(order.Before(second, first));
    // A node is not before itself, as a strict ordering for the standard sorts demands.
    EXPECT_FALSE(order.Before(first, first));
    const TTreeNode& a = *first.Children()[0];
    const TTreeNode& c = *first.Children()[1];
    EXPECT_TRUE(order.Before(a, c));
    EXPECT_FALSE(order.Before(c, a));
}

// In the folder branch a folder's subfolders come first, then its tracks; each by its name, with
// numbers by value.
TEST(TreeOrder, FoldersBeforeTracksEachByName) {
    TCollectionTree tree;
    tree.SetFolderRoots({"/m"});
    tree.SetShowsFolders(true);
    // Found first but expected last: it is a track directly in /m, so all the subfolders precede
    // it. The second fill adds to this one instead of replacing it.
    tree.FillFromTracks({TTrackEntry("/m/zz.mp3", "Last", "", "", "", "")});
    FillShuffled(tree);
    const std::string sorted = RenderSorted(tree);
    // The folder branch is rendered last, so the tail from its title is the whole branch. Were the
    // title missing, `find` would give npos and `substr` would throw, failing the test.
    EXPECT_EQ(sorted.substr(sorted.find("Папки")),
              "Папки\n"
              "  /m\n"
              "    abba\n"
              "      Track 2.mp3\n"
              "      Track 10.mp3\n"
              "    aria\n"
              "      cd1\n"
              "        01.mp3\n"
              "      cd2\n"
              "        01.mp3\n"
              "    kino\n"
              "      01 Группа крови.mp3\n"
              "      02 Закрой за мной дверь.mp3\n"
              "      03 Кончится лето.mp3\n"
              "      Звезда.mp3\n"
              "      bonus.mp3\n"
              "    x\n"
              "      song.mp3\n"
              "    zz.mp3\n");
}

// Under the performer the years decide: Zebra (1990), Box (2001), then undated Alpha, and last the
// track of no album. Among the albums the names decide, so Zebra is last there.
TEST(TreeOrder, DiscsByNumberAlbumsInsidePerformersByYearThenTracksOfNoAlbum) {
    TCollectionTree tree(TGrouping::For({TAlbumIdentity::kTitleAndPerformer, true}));
    std::vector<TTrackEntry> tracks;
    // Compared as text, "10" would land between "1" and "2"; the expected order is 1, 2, 10. The
    // track number is 1 on each disc, so it can't settle the order.
    for (const int disc : {10, 2, 1}) {
        TAlbumFacts facts;
        facts.Disc = disc;
        tracks.emplace_back("/m/box/" + std::to_string(disc) + ".mp3",
                            "Disc " + std::to_string(disc), "Band", "Box", "2001", "", 1, facts);
    }
    tracks.emplace_back("/m/x/loose.mp3", "Loose", "Band", "", "", "", 0);
    tracks.emplace_back("/m/a/1.mp3", "Early", "Band", "Zebra", "1990", "", 1);
    tracks.emplace_back("/m/b/1.mp3", "Undated", "Band", "Alpha", "", "", 1);
    tree.FillFromTracks(tracks);
    EXPECT_EQ(RenderSorted(tree),
              "Альбомы\n"
              "  Неивестные\n"
              "    Loose\n"
              "  Alpha\n"
              "    Undated\n"
              "  Box\n"
              "    Диск 1\n"
              "      Disc 1\n"
              "    Диск 2\n"
              "      Disc 2\n"
              "    Диск 10\n"
              "      Disc 10\n"
              "  Zebra\n"
              "    Early\n"
              "Испольнители и группы\n"
              "  Неисвестные\n"
              "  Band\n"
              "    Zebra\n"
              "      Early\n"
              "    Box\n"
              "      Disc 1\n"
              "      Disc 2\n"
              "      Disc 10\n"
              "    Alpha\n"
              "      Undated\n"
              "    Loose\n");
}

}  // namespace
}  // namespace mp3skelno
