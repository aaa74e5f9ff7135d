#include "ui/view_order.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <set>
#include <string>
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

}  // namespace
}  // namespace mp3skelno
