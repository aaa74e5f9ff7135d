// The part of the tree a query keeps, laid out once and asked node by node, and narrowed as the
// user types: always what asking every track from scratch would keep.
#include "library/search/tree_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_render.h"

namespace mp3skelno {
namespace {

// What a query should keep of `node`, found the slow way: a track whose track matches, a group
// holding a kept node, a branch root always.
bool ShouldKeep(const TTreeNode& node, const TTrackFilter& filter, int depth) {
    if (depth <= 1 || filter.Empty()) {
        return true;
    }
    if (node.Track() != nullptr) {
        return filter.Matches(*node.Track());
    }
    for (const auto& child : node.Children()) {
        if (ShouldKeep(*child, filter, depth + 1)) {
            return true;
        }
    }
    return false;
}

void ExpectKeptAsAsked(const TTreeNode& node, const TTreeFilter& kept, const TTrackFilter& filter,
                       const std::string& query, int depth = 0) {
    EXPECT_EQ(kept.Keeps(node), ShouldKeep(node, filter, depth))
        << "\"" << query << "\" at " << node.Text();
    for (const auto& child : node.Children()) {
        ExpectKeptAsAsked(*child, kept, filter, query, depth + 1);
    }
}

class TreeFilterTest : public ::testing::Test {
  protected:
    TreeFilterTest() {
        tree.FillFromTracks({
            TTrackEntry("/m/k1.mp3", "Группа крови", "Кино", "Группа крови", "1988", ""),
            TTrackEntry("/m/k2.mp3", "Кукушка", "Кино", "Последний герой", "1989", ""),
            TTrackEntry("/m/e.mp3", "Ёлки", "Ёлка", "", "2005", ""),
            TTrackEntry("/m/b.mp3", "Jóga", "Björk", "Homogenic", "1997", ""),
            TTrackEntry("/m/n.mp3", "", "", "", "", ""),
        });
    }
    TCollectionTree tree;
};

TEST_F(TreeFilterTest, KeepsTheFoundTracksTheirGroupsAndTheBranchRoots) {
    for (const std::string query : {"", "кино", "КИНО год:1989", "елки", "joga",
                                    "album:\"группа крови\"", "ксилофон", "путь:/m/", "n.mp3"}) {
        const TTrackFilter filter(query);
        const TTreeFilter kept(tree, filter);
        ExpectKeptAsAsked(tree.Top(), kept, filter, query);
    }
}

// Letters typed one by one, each applied as narrowing the last, keep what a fresh filter keeps;
// so do queries that widen when asked afresh.
TEST_F(TreeFilterTest, NarrowingAsTheUserTypesKeepsWhatAFreshFilterKeeps) {
    TTreeFilter kept(tree);
    ExpectKeptAsAsked(tree.Top(), kept, TTrackFilter(""), "(none yet)");
    std::string typed;
    for (const std::string letter : {"к", "у", "к", "у", "ш", "к", "а"}) {
        typed += letter;
        const TTrackFilter filter(typed);
        kept.Apply(filter, typed.size() > letter.size());
        ExpectKeptAsAsked(tree.Top(), kept, filter, typed);
    }
    const TTrackFilter wider("ё");
    kept.Apply(wider);
    ExpectKeptAsAsked(tree.Top(), kept, wider, "ё");
}

TEST_F(TreeFilterTest, RowsOutsideTheLayoutAreNotKept) {
    const TTreeFilter kept(tree, TTrackFilter("кино"));
    const TTreeNode& albums = tree.AlbumsNode();
    EXPECT_FALSE(kept.KeepsChild(albums, -1));
    EXPECT_FALSE(kept.KeepsChild(albums, static_cast<int>(albums.Children().size())));
    EXPECT_FALSE(kept.KeepsChild(*albums.Children().back()->Children().back(), 0))
        << "a track has no children";
}

// The folder branch is filtered as the others are: a folder stays, however deep, while a track
// below it is found.
TEST_F(TreeFilterTest, KeepsTheFoldersAboveAFoundTrack) {
    tree.SetFolderRoots({"/m"});
    tree.SetShowsFolders(true);
    tree.FillFromTracks({TTrackEntry("/m/rock/kino/1.mp3", "Звезда", "Кино", "", "", ""),
                         TTrackEntry("/m/rock/2.mp3", "Other", "Other", "", "", ""),
                         TTrackEntry("/m/pop/3.mp3", "Pop", "Pop", "", "", "")});
    for (const std::string query : {"", "звезда", "кино", "other", "ксилофон"}) {
        const TTrackFilter filter(query);
        const TTreeFilter kept(tree, filter);
        ExpectKeptAsAsked(tree.Top(), kept, filter, query);
    }
    const TTreeFilter kept(tree, TTrackFilter("звезда"));
    const TTreeNode& m = *tree.FoldersNode()->Children()[0];
    ASSERT_EQ(m.Text(), "/m");
    const TTreeNode* rock = test::ChildNamed(m, "rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_TRUE(kept.Keeps(*rock));
    EXPECT_TRUE(kept.Keeps(*test::ChildNamed(*test::ChildNamed(*rock, "kino"), "1.mp3")));
    EXPECT_FALSE(kept.Keeps(*test::ChildNamed(*rock, "2.mp3")));
    EXPECT_FALSE(kept.Keeps(*test::ChildNamed(m, "pop")));
    EXPECT_FALSE(kept.Keeps(*test::ChildNamed(m, "k1.mp3")));
}

TEST_F(TreeFilterTest, KeepsTracksAndTheirGroupsAtEveryDepth) {
    TCollectionTree nested(TGrouping::For({TAlbumIdentity::kTitleAndPerformer, true}));
    TAlbumFacts second;
    second.Disc = 2;
    nested.FillFromTracks({
        TTrackEntry("/m/k1.mp3", "Группа крови", "Кино", "Группа крови", "1988", ""),
        TTrackEntry("/m/k2.mp3", "Кукушка", "Кино", "Группа крови", "1988", "", 1, second),
        TTrackEntry("/m/k3.mp3", "Звезда", "Кино", "", "1989", ""),
    });
    for (const std::string query : {"кукушка", "звезда", "1988", "ксилофон"}) {
        const TTrackFilter filter(query);
        const TTreeFilter kept(nested, filter);
        ExpectKeptAsAsked(nested.Top(), kept, filter, query);
    }
    const TTreeFilter kept(nested, TTrackFilter("кукушка"));
    const TTreeNode& album = *nested.AlbumsNode().Children()[1];
    ASSERT_EQ(album.Children().size(), 2u);  // its two discs
    EXPECT_FALSE(kept.Keeps(*album.Children()[0]));
    EXPECT_TRUE(kept.Keeps(*album.Children()[1]->Children()[0]));
}

}  // namespace
}  // namespace mp3skelno
