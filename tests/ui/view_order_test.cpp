#include "ui/view_order.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/collection_tree.h"
#include "ui/collection_tree_model.h"

namespace mp3skelno {
namespace {

// A view's model that leaves out the track rows whose title it is given, as a filter would.
class LeavingOutModel : public QSortFilterProxyModel {
  public:
    explicit LeavingOutModel(TCollectionTreeModel& source) : source_(source) {
        setSourceModel(&source);
    }

    void LeaveOut(std::set<std::string> titles) {
        titles_ = std::move(titles);
        invalidateFilter();
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const TTreeNode& node = source_.NodeAt(source_.index(row, 0, parent));
        return node.Track() == nullptr || !titles_.contains(std::string(node.Text()));
    }

  private:
    TCollectionTreeModel& source_;
    std::set<std::string> titles_;
};

// One album of four tracks and one of a single track, in the order of finding, behind a model
// that can leave rows out.
class ViewOrderTest : public ::testing::Test {
  protected:
    ViewOrderTest() {
        std::vector<TTrackEntry> tracks;
        for (const auto& [title, album] :
             std::vector<std::pair<std::string, std::string>>{{"One", "Steps"},
                                                              {"Two", "Steps"},
                                                              {"Three", "Steps"},
                                                              {"Four", "Steps"},
                                                              {"Solo", "Alone"}}) {
            tracks.emplace_back("/music/" + title + ".mp3", title, "Band", album, "", "");
        }
        tree.FillFromTracks(tracks);
    }

    // The place of the album branch's track titled `title`.
    TPlace Track(const std::string& title) {
        for (const auto& group : tree.AlbumsNode().Children()) {
            for (const auto& track : group->Children()) {
                if (track->Text() == title) {
                    return order.PlaceAt(view_model.mapFromSource(tree_model.IndexOf(*track)));
                }
            }
        }
        ADD_FAILURE() << "no track " << title;
        return nullptr;
    }
    std::string Title(const TPlace& place) { return order.Track(place).title; }

    TCollectionTree tree;
    TCollectionTreeModel tree_model{tree};
    LeavingOutModel view_model{tree_model};
    int revealed = 0;
    TViewOrder order{view_model, tree_model, tree, [this] {
                         ++revealed;
                         view_model.LeaveOut({});
                     }};
};

// The neighbours are the track rows the view shows under the same group: rows left out are
// stepped over, and the first or last row shown is an end.
TEST_F(ViewOrderTest, NeighboursAreTheTrackRowsTheViewShows) {
    struct Case {
        const char* from;
        std::set<std::string> left_out;
        const char* after;  // "": none
        const char* before;
    };
    const Case cases[] = {
        {"One", {}, "Two", ""},        {"Two", {}, "Three", "One"},
        {"Four", {}, "", "Three"},     {"One", {"Two", "Three"}, "Four", ""},
        {"Two", {"One"}, "Three", ""}, {"Three", {"Four"}, "", "Two"},
        {"Solo", {}, "", ""},      // the groups around are no neighbours
        {"Two", {"Two"}, "", ""},  // a place hidden has none while it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        view_model.LeaveOut({});
        const TPlace from = Track(c.from);
        view_model.LeaveOut(c.left_out);
        EXPECT_EQ(Title(order.After(from)), c.after);
        EXPECT_EQ(Title(order.Before(from)), c.before);
    }

    // A group's row is no place; a file on its own has no neighbours.
    const QModelIndex albums = view_model.mapFromSource(tree_model.IndexOf(tree.AlbumsNode()));
    EXPECT_EQ(order.PlaceAt(view_model.index(0, 0, albums)), nullptr);
    const TPlace loose = TViewOrder::LoosePlace(TTrackEntry("/x/y.mp3", "Y", "", "", "", ""));
    EXPECT_EQ(order.After(loose), nullptr);
    EXPECT_EQ(order.Track(loose).title, "Y");
}

// A place stays the same row while a filter hides it and brings it back, and is not the place of
// another row; loose files count as one place, as none does.
TEST_F(ViewOrderTest, APlaceKeepsItsRowThroughTheFilter) {
    const TPlace two = Track("Two");
    view_model.LeaveOut({"One", "Two"});
    view_model.LeaveOut({});
    EXPECT_TRUE(order.Same(two, Track("Two")));
    EXPECT_EQ(Title(order.After(two)), "Three");
    EXPECT_FALSE(order.Same(two, Track("Three")));
    EXPECT_FALSE(order.Same(two, nullptr));
    const TPlace loose = TViewOrder::LoosePlace(TTrackEntry("/x/y.mp3", "Y", "", "", "", ""));
    EXPECT_TRUE(order.Same(loose, nullptr));
}

// A file is found as its album branch's row, revealed when the filter hides it; a file out of
// reach is in the order but plays nothing.
TEST_F(ViewOrderTest, FindsAFileAsItsAlbumRow) {
    view_model.LeaveOut({"Three"});
    const TPlace three = order.Find("/music/Three.mp3");
    EXPECT_EQ(revealed, 1);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(Title(order.Before(three)), "Two");
    EXPECT_EQ(order.Find("/elsewhere/Three.mp3"), nullptr);
    EXPECT_EQ(order.PlayablePath(three), "/music/Three.mp3");

    TTrackEntry shared = TViewOrder::TrackOf(three);
    shared.SetUnavailable(true);
    EXPECT_EQ(order.PlayablePath(three), "");
    EXPECT_EQ(order.PlayablePath(Track("Three")), "") << "the state is the collection's";
    EXPECT_EQ(order.Track(three).path, "/music/Three.mp3");
}

// Rows that come, go or are filtered out are announced: places may have other neighbours.
TEST_F(ViewOrderTest, AnnouncesChangesOfTheRows) {
    const TPlace two = Track("Two");  // the view has the rows mapped, as a view shows them
    QSignalSpy changed(&order, &TViewOrder::Changed);
    view_model.LeaveOut({"Two"});
    EXPECT_GT(changed.count(), 0);
    changed.clear();
    tree.FillFromTracks({TTrackEntry("/music/Five.mp3", "Five", "Band", "Steps", "", "")});
    EXPECT_GT(changed.count(), 0);
}

constexpr int kAlbumsBranch = 0;
constexpr int kPerformersBranch = 1;

const TTreeNode* ChildNamed(const TTreeNode& node, std::string_view text) {
    for (const auto& child : node.Children()) {
        if (child->Text() == text) {
            return child.get();
        }
    }
    return nullptr;
}

// The track node titled `title` below `node`, depth first.
const TTreeNode* TrackBelow(const TTreeNode& node, std::string_view title) {
    for (const auto& child : node.Children()) {
        if (child->Track() != nullptr && child->Text() == title) {
            return child.get();
        }
        if (const TTreeNode* found = TrackBelow(*child, title)) {
            return found;
        }
    }
    return nullptr;
}

// A band's album of two discs (in one folder, told by the disc numbers), its second album and a
// track of no album, and another band's album; grouped as the window does by default, so that
// the album branch holds disc groups and the performer branch album groups.
class NestedViewOrderTest : public ::testing::Test {
  protected:
    NestedViewOrderTest() {
        struct Track {
            const char* title;
            const char* artist;
            const char* album;
            int disc;
        };
        std::vector<TTrackEntry> tracks;
        int number = 0;
        for (const Track& t : std::vector<Track>{{"a1", "Band", "Double", 1},
                                                 {"a2", "Band", "Double", 1},
                                                 {"b1", "Band", "Double", 2},
                                                 {"b2", "Band", "Double", 2},
                                                 {"s1", "Band", "Single", 0},
                                                 {"s2", "Band", "Single", 0},
                                                 {"loose", "Band", "", 0},
                                                 {"o1", "Else", "Other", 0}}) {
            TAlbumFacts facts;
            facts.Disc = t.disc;
            tracks.emplace_back("/music/" + std::string(t.album) + "/" + t.title + ".mp3", t.title,
                                t.artist, t.album, "", "", ++number, facts);
        }
        tree.FillFromTracks(tracks);
    }

    const TTreeNode& Root(int branch) { return *tree.Top().Children()[branch]; }
    TPlace Track(int branch, const std::string& title) {
        const TTreeNode* node = TrackBelow(Root(branch), title);
        if (node == nullptr) {
            ADD_FAILURE() << "no track " << title;
            return nullptr;
        }
        return order.PlaceAt(view_model.mapFromSource(tree_model.IndexOf(*node)));
    }
    std::string Title(const TPlace& place) { return order.Track(place).title; }

    TCollectionTree tree{TGrouping::For({TAlbumIdentity::kTitleAndPerformer, true})};
    TCollectionTreeModel tree_model{tree};
    LeavingOutModel view_model{tree_model};
    TViewOrder order{view_model, tree_model, tree, nullptr};
};

// An album goes on through its discs and ends with its last one; a performer goes through its
// albums, then its tracks of no album, and ends there. The view's order and what it leaves out
// rule, as for a flat group.
TEST_F(NestedViewOrderTest, StepsThroughDiscsAndAPerformersAlbumsInTheViewsOrder) {
    ASSERT_NE(TrackBelow(*ChildNamed(Root(0), "Double"), "b1"), nullptr);
    ASSERT_EQ(ChildNamed(Root(0), "Double")->Children().size(), 2u) << "two disc groups";
    ASSERT_EQ(TrackBelow(*ChildNamed(Root(1), "Band"), "loose")->Parent()->Text(), "Band");
    constexpr int kAlbums = kAlbumsBranch;
    constexpr int kPerformers = kPerformersBranch;
    struct Case {
        int branch;
        const char* from;
        std::set<std::string> left_out;
        bool descending;
        const char* after;  // "": none
        const char* before;
    };
    const Case cases[] = {
        {kAlbums, "a1", {}, false, "a2", ""},
        {kAlbums, "a2", {}, false, "b1", "a1"},  // into the next disc
        {kAlbums, "b1", {}, false, "b2", "a2"},  // back into the one before
        {kAlbums, "b2", {}, false, "", "b1"},    // the album ends, not the next album
        {kAlbums, "a2", {"b1"}, false, "b2", "a1"},
        {kAlbums, "a2", {"b1", "b2"}, false, "", "a1"},  // a disc the filter emptied
        {kAlbums, "b1", {}, true, "a2", "b2"},           // discs and tracks the other way round
        {kPerformers, "a2", {}, false, "b1", "a1"},
        {kPerformers, "b2", {}, false, "s1", "b1"},  // into the performer's next album
        {kPerformers, "s1", {}, false, "s2", "b2"},
        {kPerformers, "s2", {}, false, "loose", "s1"},  // then its tracks of no album
        {kPerformers, "loose", {}, false, "", "s2"},
        {kPerformers, "s1", {"s2", "loose"}, false, "", "b2"},
        {kPerformers, "s1", {"b2"}, false, "s2", "b1"},
        {kPerformers, "o1", {}, false, "", ""},  // the next performer is no neighbour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.branch == kAlbums ? "albums " : "performers ") + c.from);
        view_model.LeaveOut({});
        view_model.sort(c.descending ? 0 : -1, Qt::DescendingOrder);
        const TPlace from = Track(c.branch, c.from);
        view_model.LeaveOut(c.left_out);
        EXPECT_EQ(Title(order.After(from)), c.after);
        EXPECT_EQ(Title(order.Before(from)), c.before);
    }
}

// A regroup makes the groups and track nodes anew: a place found before it finds its track's
// new row in the same branch, so the track playing goes on into its new neighbours.
TEST_F(NestedViewOrderTest, APlaceFollowsItsTrackThroughARegroup) {
    const TPlace b2 = Track(kPerformersBranch, "b2");
    const TPlace a2 = Track(kAlbumsBranch, "a2");
    tree.Regroup(TGrouping::For({}));
    EXPECT_FALSE(order.IndexOf(b2).isValid()) << "gone with the old groups until told";
    order.Regrouped();
    EXPECT_TRUE(order.Same(b2, Track(kPerformersBranch, "b2")));
    EXPECT_EQ(Title(order.After(b2)), "s1") << "a performer's tracks, flat again";
    EXPECT_EQ(Title(order.After(a2)), "b1") << "one album, its discs no longer groups";
}

// The folder branch steps within a track's own folder: never into a subfolder, never out.
TEST(FolderViewOrder, StepsWithinItsFolder) {
    TCollectionTree tree;
    tree.SetFolderRoots({"/music"});
    std::vector<TTrackEntry> tracks;
    for (const char* path : {"/music/f/x1.mp3", "/music/f/sub/y1.mp3", "/music/f/x2.mp3",
                             "/music/f/sub/y2.mp3", "/music/g/z1.mp3"}) {
        tracks.emplace_back(path, path, "Band", "Album", "", "");
    }
    tree.FillFromTracks(tracks);
    tree.SetShowsFolders(true);
    TCollectionTreeModel tree_model(tree);
    TViewOrder order(tree_model, tree_model, tree, nullptr);
    int checked = 0;
    const std::function<void(const TTreeNode&)> check = [&](const TTreeNode& node) {
        for (const auto& child : node.Children()) {
            if (child->Track() == nullptr) {
                check(*child);
                continue;
            }
            const TPlace place = order.PlaceAt(tree_model.IndexOf(*child));
            for (const TPlace& step : {order.After(place), order.Before(place)}) {
                if (step) {
                    const QModelIndex at = order.IndexOf(step);
                    EXPECT_EQ(at.parent(), tree_model.IndexOf(node)) << child->Text();
                }
            }
            ++checked;
        }
    };
    check(*tree.FoldersNode());
    EXPECT_EQ(checked, 5);
    const TTreeNode* x1 = TrackBelow(*tree.FoldersNode(), "x1.mp3");
    ASSERT_NE(x1, nullptr);
    EXPECT_EQ(order.Track(order.After(order.PlaceAt(tree_model.IndexOf(*x1)))).path,
              "/music/f/x2.mp3");
}

}  // namespace
}  // namespace mp3skelno
