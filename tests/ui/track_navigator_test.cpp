#include "ui/track_navigator.h"

#include <gtest/gtest.h>

#include <QSortFilterProxyModel>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "library/model/collection_tree.h"
#include "ui/collection_tree_model.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;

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

// The window as the navigator sees it: the panel is the record of what was shown last, and what
// the navigator asked for is written down. Playing opens a demo file when asked to, so that the
// player has something open.
class FakeWindow : public TNavigatorWindow {
  public:
    FakeWindow(TCollectionTreeModel& tree_model, QSortFilterProxyModel& view_model,
               TMediaPlayer& player)
        : tree_model_(tree_model), view_model_(view_model), player_(player) {}

    TTrackInfo ShownTrack() const override { return shown; }
    bool IsTrackNode(const QModelIndex& index) const override {
        return Node(index).Track() != nullptr;
    }
    std::string PlayablePathAt(const QModelIndex& index) const override {
        return std::string(Node(index).Track()->FileName());
    }
    void SelectNode(const QModelIndex& index) override {
        selected = std::string(Node(index).Text());
    }
    void ShowNode(const QModelIndex& index) override {
        const TTrackEntry& track = *Node(index).Track();
        shown = {std::string(track.FileName()), std::string(track.Title()),
                 std::string(track.Artist()), std::string(track.Album())};
    }
    void ShowFile(const std::string& path) override {
        navigator->ClearShownNode();
        shown = {path, "On its own", "", ""};
    }
    void OpenShownTrack() override { Open(opened); }
    // Opens without playing, so that the tests decide when the player runs.
    void PlayShownTrack() override { Open(played); }
    QModelIndex TrackNodeOf(const std::string& path) override {
        const TTreeNode* node = tree->AlbumTrackOf(path);
        return node ? view_model_.mapFromSource(tree_model_.IndexOf(*node)) : QModelIndex();
    }
    void ShowPlayStatus(const QString&) override {}

    TTrackNavigator* navigator = nullptr;
    const TCollectionTree* tree = nullptr;
    bool opens_player = false;
    TTrackInfo shown;
    std::string selected;             // the title of the row last made current
    std::vector<std::string> played;  // the titles shown when a play was asked for
    std::vector<std::string> opened;  // the same, for an open without playing

  private:
    void Open(std::vector<std::string>& record) {
        record.push_back(shown.title);
        navigator->ShownTrackOpening();
        if (opens_player) {
            player_.SetFileName(test::DemoPath("01 Sine 440.mp3"));
            player_.Open();
        }
    }
    const TTreeNode& Node(const QModelIndex& index) const {
        return tree_model_.NodeAt(view_model_.mapToSource(index));
    }

    TCollectionTreeModel& tree_model_;
    QSortFilterProxyModel& view_model_;
    TMediaPlayer& player_;
};

class CountingObserver : public TNowPlayingObserver {
  public:
    void NowPlayingChanged() override { ++told; }
    int told = 0;
};

// One album of four tracks and one of a single track, in the order of finding, behind a model
// that can leave rows out.
class TrackNavigatorTest : public ::testing::Test {
  protected:
    TrackNavigatorTest() {
        window.navigator = &navigator;
        window.tree = &tree;
        navigator.AddObserver(&observer);
        Add({{"One", "Steps"},
             {"Two", "Steps"},
             {"Three", "Steps"},
             {"Four", "Steps"},
             {"Solo", "Alone"}});
    }
    ~TrackNavigatorTest() override { navigator.RemoveObserver(&observer); }

    void Add(const std::vector<std::pair<std::string, std::string>>& titles_and_albums) {
        std::vector<TTrackEntry> tracks;
        for (const auto& [title, album] : titles_and_albums) {
            tracks.emplace_back("/music/" + title + ".mp3", title, "Band", album, "", "");
        }
        tree.FillFromTracks(tracks);
    }

    // The view's row of the track titled `title` in the album branch.
    QModelIndex Track(const std::string& title) {
        for (const auto& group : tree.AlbumsNode().Children()) {
            for (const auto& track : group->Children()) {
                if (track->Text() == title) {
                    return view_model.mapFromSource(tree_model.IndexOf(*track));
                }
            }
        }
        ADD_FAILURE() << "no track " << title;
        return {};
    }

    TCollectionTree tree;
    TCollectionTreeModel tree_model{tree};
    LeavingOutModel view_model{tree_model};
    TMediaPlayer player{"fakesink sync=true"};
    FakeWindow window{tree_model, view_model, player};
    TTrackNavigator navigator{view_model, player, window};
    CountingObserver observer;
};

// Next and previous are the neighbouring rows the view shows under the same group: rows left
// out are stepped over, and the first or last row shown is an end.
TEST_F(TrackNavigatorTest, StepsToTheNeighbouringRowsTheViewShows) {
    struct Case {
        const char* shown;
        std::set<std::string> left_out;
        const char* next;  // nullptr: none
        const char* previous;
    };
    const Case cases[] = {
        {"One", {}, "Two", nullptr},        {"Two", {}, "Three", "One"},
        {"Four", {}, nullptr, "Three"},     {"One", {"Two", "Three"}, "Four", nullptr},
        {"Two", {"One"}, "Three", nullptr}, {"Three", {"Four"}, nullptr, "Two"},
        {"Solo", {}, nullptr, nullptr},  // the groups around are no neighbours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        for (const int step : {+1, -1}) {
            const char* expected = step > 0 ? c.next : c.previous;
            view_model.LeaveOut({});
            navigator.Select(Track(c.shown));
            view_model.LeaveOut(c.left_out);
            window.selected.clear();
            window.played.clear();

            EXPECT_EQ(step > 0 ? navigator.CanGoNext() : navigator.CanGoPrevious(),
                      expected != nullptr);
            step > 0 ? navigator.PlayNext() : navigator.PlayPrevious();
            if (expected == nullptr) {
                EXPECT_EQ(window.selected, "");
                EXPECT_EQ(window.shown.title, c.shown);
                EXPECT_TRUE(window.played.empty());
            } else {
                EXPECT_EQ(window.selected, expected);
                EXPECT_EQ(window.shown.title, expected);
                EXPECT_EQ(window.played, std::vector<std::string>{expected});
            }
        }
    }

    // A file shown on its own has no neighbours.
    navigator.OpenAndPlay("/elsewhere/loose.mp3");
    EXPECT_FALSE(navigator.CanGoNext());
    EXPECT_FALSE(navigator.CanGoPrevious());
}

// The desktop's Next and Previous leave a paused or stopped player so, on the new track; only a
// playing one plays the new track.
TEST_F(TrackNavigatorTest, RemoteStepsKeepThePlayersMode) {
    window.opens_player = true;
    struct Case {
        const char* what;
        std::function<void()> before;
        Mode after;
        std::vector<std::string> played, opened;
    } cases[] = {
        {"nothing open", [] {}, Mode::NotOpen, {}, {}},
        {"stopped", [&] { navigator.PlayCurrent(); }, Mode::Stopped, {}, {"Two"}},
        {"paused",
         [&] {
             navigator.PlayCurrent();
             player.Play();
             player.Pause();
         },
         Mode::Paused,
         {},
         {"Two"}},
        {"playing",
         [&] {
             navigator.PlayCurrent();
             player.Play();
         },
         Mode::Stopped,  // the fake window opens without playing
         {"Two"},
         {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.Close();
        navigator.Select(Track("One"));
        c.before();
        window.played.clear();
        window.opened.clear();
        navigator.Next();
        EXPECT_EQ(window.shown.title, "Two");
        EXPECT_EQ(window.played, c.played);
        EXPECT_EQ(window.opened, c.opened);
        EXPECT_EQ(player.GetMode(), c.after);
    }
}

// A file of the collection handed over from outside is its album node, with its neighbours; any
// other file is shown on its own.
TEST_F(TrackNavigatorTest, AHandedFileOfTheCollectionIsItsTrackNode) {
    navigator.ShowHandedFile("/music/Three.mp3");
    EXPECT_EQ(window.selected, "Three");
    EXPECT_EQ(window.shown.title, "Three");
    EXPECT_TRUE(navigator.CanGoNext());
    EXPECT_TRUE(navigator.CanGoPrevious());

    window.selected.clear();
    navigator.ShowHandedFile("/elsewhere/Three.mp3");
    EXPECT_EQ(window.selected, "");
    EXPECT_EQ(window.shown.title, "On its own");
    EXPECT_FALSE(navigator.CanGoNext());
}

// While a file is open the steps start from the track playing, not from one only shown, and the
// desktop is told of the one playing.
TEST_F(TrackNavigatorTest, StepsFromTheTrackPlayingWhileAnotherIsShown) {
    window.opens_player = true;
    navigator.Select(Track("One"));
    navigator.PlayCurrent();
    ASSERT_NE(player.GetMode(), Mode::NotOpen);
    navigator.Select(Track("Four"));
    EXPECT_EQ(navigator.CurrentTrack().title, "One");
    EXPECT_TRUE(navigator.CanGoNext());
    EXPECT_FALSE(navigator.CanGoPrevious());
    navigator.Next();
    EXPECT_EQ(window.selected, "Two");
    EXPECT_EQ(navigator.CurrentTrack().title, "Two");
}

// The observers are told once per change of what they show, and not for events that change
// none of it.
TEST_F(TrackNavigatorTest, TellsTheObserversOnlyWhenTheStateChanges) {
    struct Step {
        const char* what;
        std::function<void()> act;
        int told;
    };
    const Step steps[] = {
        {"a track selected", [&] { navigator.Select(Track("Two")); }, 1},
        {"the same track again", [&] { navigator.Select(Track("Two")); }, 0},
        {"the mode it has", [&] { navigator.SetPlaysOnSelection(false); }, 0},
        {"a track added to another album",
         [&] {
             Add({{"Duo", "Alone"}});
         },
         0},
        {"the next row left out, another one next", [&] { view_model.LeaveOut({"Three"}); }, 0},
        {"every next row left out",
         [&] {
             view_model.LeaveOut({"Three", "Four"});
         },
         1},
        {"a track added after it",
         [&] {
             Add({{"Five", "Steps"}});
         },
         1},
        {"nothing left out", [&] { view_model.LeaveOut({}); }, 0},
        {"the other mode", [&] { navigator.SetPlaysOnSelection(true); }, 1},
        {"asked with nothing new", [&] { navigator.AnnounceChanges(); }, 0},
        {"a file shown and played on its own", [&] { navigator.OpenAndPlay("/x/y.mp3"); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        observer.told = 0;
        step.act();
        EXPECT_EQ(observer.told, step.told);
    }
    EXPECT_EQ(navigator.State().current.path, "/x/y.mp3");
    EXPECT_FALSE(navigator.State().can_go_next);
    EXPECT_TRUE(navigator.State().plays_on_selection);
}

// Whether a selected track plays is the navigator's mode and nothing else.
TEST_F(TrackNavigatorTest, ASelectedTrackPlaysOnlyInTheOnSelectionMode) {
    for (const bool on_selection : {false, true}) {
        SCOPED_TRACE(on_selection);
        window.played.clear();
        navigator.SetPlaysOnSelection(on_selection);
        navigator.Select(Track("Three"));
        EXPECT_EQ(window.played.size(), on_selection ? 1u : 0u);
        EXPECT_EQ(window.shown.title, "Three");
    }
}

}  // namespace
}  // namespace mp3skelno
