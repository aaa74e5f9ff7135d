#include "play/play_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace mp3skelno {
namespace {

using Mode = TPlayMode;

// A player that only keeps its state: opening and playing take no time, and the test decides
// when a track ends or the next file takes over. Mode changes are reported as the window
// forwards them.
class FakePlayer : public TPlayer {
  public:
    Mode GetMode() const override { return mode; }
    void SetFileName(std::string path) override { file = std::move(path); }
    const std::string& GetFileName() const override { return file; }
    void SetNextFileName(std::string path) override {
        next = told = std::move(path);
        ++next_told;
    }
    void Open() override {
        opened.push_back(file);
        SetMode(Mode::Stopped);
    }
    void Play() override { SetMode(Mode::Playing); }
    void Pause() override {
        if (mode == Mode::Playing || mode == Mode::Paused) {
            SetMode(mode == Mode::Playing ? Mode::Paused : Mode::Playing);
        }
    }
    void Stop() override { SetMode(Mode::Stopped); }
    void Hold() override {
        if (mode == Mode::Stopped) {
            SetMode(Mode::Paused);
        }
    }
    void Seek(std::int64_t ms) override { seeks.push_back(ms); }

    void SetMode(Mode new_mode) {
        mode = new_mode;
        if (on_mode) {
            on_mode();
        }
    }

    Mode mode = Mode::NotOpen;
    std::string file;
    std::string next;
    std::string told;  // what it was told last, kept through an open
    int next_told = 0;
    std::vector<std::string> opened;
    std::vector<std::int64_t> seeks;
    std::function<void()> on_mode;
};

// A track of a group, as a file stands in the album and in the performer branch; a file on its
// own is in none.
struct FakePlace : TOrderPlace {
    FakePlace(std::string p, int g) : path(std::move(p)), group(g) {}
    std::string path;
    int group;
};

std::string PathOf(const TPlace& place) {
    return place ? static_cast<const FakePlace&>(*place).path : std::string();
}
int GroupOf(const TPlace& place) {
    return place ? static_cast<const FakePlace&>(*place).group : -1;
}

// Groups of tracks by title ("/music/<title>.mp3"); rows left out are not in the order, as a
// filter leaves them out of a view, and files out of reach are in it but do not play.
class FakeOrder : public TPlayOrder {
  public:
    TPlace After(const TPlace& place) const override { return Step(place, +1); }
    TPlace Before(const TPlace& place) const override { return Step(place, -1); }
    bool Same(const TPlace& a, const TPlace& b) const override {
        const bool in_a = InOrder(a), in_b = InOrder(b);
        return in_a == in_b && (!in_a || (PathOf(a) == PathOf(b) && GroupOf(a) == GroupOf(b)));
    }
    TTrackInfo Track(const TPlace& place) const override {
        const std::string path = PathOf(place);
        if (path.empty()) {
            return {};
        }
        const auto album = albums.find(TitleOf(path));
        return {path, TitleOf(path), "Band", album != albums.end() ? album->second : "Album"};
    }
    std::string PlayablePath(const TPlace& place) const override {
        const std::string path = PathOf(place);
        return out_of_reach.contains(TitleOf(path)) ? std::string() : path;
    }
    TPlace Find(const std::string& path) override { return Titled(TitleOf(path), -1, path); }

    // The track titled `title` in `group`, or in the first group that shows it; none when none
    // does.
    TPlace Titled(const std::string& title, int group = -1, std::string path = {}) const {
        if (path.empty()) {
            path = PathOfTitle(title);
        }
        for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
            if (TPlace place = At(path, g); (group < 0 || g == group) && InOrder(place)) {
                return place;
            }
        }
        return nullptr;
    }
    static std::string PathOfTitle(const std::string& title) { return "/music/" + title + ".mp3"; }
    static TPlace At(const std::string& path, int group = -1) {
        return std::make_shared<FakePlace>(path, group);
    }
    static std::string TitleOf(const std::string& path) {
        const auto slash = path.rfind('/');
        return path.substr(slash + 1, path.size() - slash - 1 - 4);
    }

    std::vector<std::vector<std::string>> groups;
    std::set<std::string> left_out;
    std::set<std::string> out_of_reach;
    std::map<std::string, std::string> albums;  // by title; "Album" for the rest

  private:
    // The titles of `group` the order shows.
    std::vector<std::string> Shown(int group) const {
        std::vector<std::string> shown;
        if (group >= 0 && group < static_cast<int>(groups.size())) {
            for (const auto& title : groups[static_cast<std::size_t>(group)]) {
                if (!left_out.contains(title)) {
                    shown.push_back(title);
                }
            }
        }
        return shown;
    }
    bool InOrder(const TPlace& place) const {
        for (const auto& title : Shown(GroupOf(place))) {
            if (PathOfTitle(title) == PathOf(place)) {
                return true;
            }
        }
        return false;
    }
    TPlace Step(const TPlace& place, int step) const {
        const std::vector<std::string> shown = Shown(GroupOf(place));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (PathOfTitle(shown[i]) != PathOf(place)) {
                continue;
            }
            const auto at = static_cast<std::ptrdiff_t>(i) + step;
            if (at < 0 || at >= static_cast<std::ptrdiff_t>(shown.size())) {
                return nullptr;
            }
            return At(PathOfTitle(shown[static_cast<std::size_t>(at)]), GroupOf(place));
        }
        return nullptr;
    }
};

// The window: the titles selected and shown, the play line.
class FakeView : public TPlayView {
  public:
    void Select(const TPlace& place) override { selected = FakeOrder::TitleOf(PathOf(place)); }
    void Show(const TPlace& place, TShowFor) override {
        shown = FakeOrder::TitleOf(PathOf(place));
        if (unreadable.contains(shown)) {
            throw std::runtime_error("cannot read " + shown);
        }
    }
    TPlace LooseFile(const std::string& path) override { return FakeOrder::At(path); }
    void SayPlayStatus(TPlayStatus s, const std::exception* error) override {
        status = s;
        skipped_told += s == TPlayStatus::Skipped ? 1 : 0;
        status_text = error != nullptr ? error->what() : "";
    }

    std::string selected;
    std::string shown;
    std::set<std::string> unreadable;
    TPlayStatus status = TPlayStatus::None;
    std::string status_text;
    int skipped_told = 0;
};

class CountingObserver : public TNowPlayingObserver {
  public:
    void NowPlayingChanged() override { ++told; }
    int told = 0;
};

class PlayControlTest : public ::testing::Test {
  protected:
    PlayControlTest() {
        // "One" again in the second group, as a performer's branch holds an album's track.
        order.groups = {{"One", "Two", "Three", "Four"}, {"Solo", "One", "Duo"}};
        player.on_mode = [this] { control.ModeChanged(); };
        control.AddObserver(&observer);
    }
    ~PlayControlTest() override { control.RemoveObserver(&observer); }

    void Select(const std::string& title, int group = -1) {
        control.Select(order.Titled(title, group));
    }
    // The player goes on to the file it was told follows, as at a track's end while playing on.
    void GoOn() {
        player.file = player.next;
        player.next.clear();  // spent
        control.TrackChanged(player.file);
    }
    std::vector<std::string> Opened() const {
        std::vector<std::string> titles;
        for (const std::string& path : player.opened) {
            titles.push_back(FakeOrder::TitleOf(path));
        }
        return titles;
    }

    FakePlayer player;
    FakeOrder order;
    FakeView view;
    TPlayControl control{player, order, view};
    CountingObserver observer;
};

// "Следующая" and "Предыдущая" go to the neighbour in the order, leaving out what it leaves out,
// and do nothing at its ends; with a file open they start from the one playing.
TEST_F(PlayControlTest, StepsThroughTheOrder) {
    struct Case {
        const char* shown;
        std::set<std::string> left_out;
        const char* next;  // nullptr: none
        const char* previous;
    };
    const Case cases[] = {
        {"One", {}, "Two", nullptr},        {"Two", {}, "Three", "One"},
        {"Four", {}, nullptr, "Three"},     {"One", {"Two", "Three"}, "Four", nullptr},
        {"Two", {"One"}, "Three", nullptr}, {"Solo", {}, "One", nullptr},  // no step across groups
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        for (const int step : {+1, -1}) {
            const char* expected = step > 0 ? c.next : c.previous;
            player.mode = Mode::NotOpen;
            order.left_out.clear();
            Select(c.shown);
            order.left_out = c.left_out;
            view.selected.clear();
            player.opened.clear();

            EXPECT_EQ(step > 0 ? control.CanGoNext() : control.CanGoPrevious(),
                      expected != nullptr);
            step > 0 ? control.PlayNext() : control.PlayPrevious();
            if (expected == nullptr) {
                EXPECT_EQ(view.selected, "");
                EXPECT_EQ(view.shown, c.shown);
                EXPECT_TRUE(player.opened.empty());
            } else {
                EXPECT_EQ(view.selected, expected);
                EXPECT_EQ(view.shown, expected);
                EXPECT_EQ(Opened(), std::vector<std::string>{expected});
                EXPECT_EQ(player.mode, Mode::Playing);
            }
        }
    }

    // While a track plays, another one shown is no starting point, and the desktop is told of
    // the one playing.
    Select("One");
    control.PlayShown();
    Select("Four");
    EXPECT_EQ(control.CurrentTrack().title, "One");
    EXPECT_TRUE(control.CanGoNext());
    EXPECT_FALSE(control.CanGoPrevious());
    control.Next();
    EXPECT_EQ(view.selected, "Two");
    EXPECT_EQ(control.CurrentTrack().title, "Two");

    // A file shown on its own has no neighbours.
    control.OpenAndPlay("/elsewhere/loose.mp3");
    EXPECT_EQ(player.file, "/elsewhere/loose.mp3");
    EXPECT_FALSE(control.CanGoNext());
    EXPECT_FALSE(control.CanGoPrevious());
}

// The desktop's Next and Previous leave a paused or stopped player so, on the new track; only a
// playing one plays the new track.
TEST_F(PlayControlTest, RemoteStepsKeepThePlayersMode) {
    struct Case {
        const char* what;
        std::function<void()> before;
        Mode after;
        std::vector<std::string> opened;
    } cases[] = {
        {"nothing open", [] {}, Mode::NotOpen, {}},
        {"stopped",
         [&] {
             control.PlayShown();
             control.Stop();
         },
         Mode::Stopped,
         {"Two"}},
        {"paused",
         [&] {
             control.PlayShown();
             control.Pause();
         },
         Mode::Paused,
         {"Two"}},
        {"playing", [&] { control.PlayShown(); }, Mode::Playing, {"Two"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.mode = Mode::NotOpen;
        Select("One");
        c.before();
        player.opened.clear();
        control.Next();
        EXPECT_EQ(view.shown, "Two");
        EXPECT_EQ(Opened(), c.opened);
        EXPECT_EQ(player.mode, c.after);
    }
}

// "Проиграть" goes on with the paused track only when it is the one shown; Enter leaves the
// track playing alone; a track out of reach is not opened, and the play line says why.
TEST_F(PlayControlTest, PlayResumesOnlyTheShownPausedTrack) {
    Select("One");
    control.PlayShown();
    control.Pause();
    control.PlayShown();
    EXPECT_EQ(player.mode, Mode::Playing);
    EXPECT_EQ(Opened(), std::vector<std::string>{"One"}) << "resumed, not opened again";

    control.PlaySelected();
    EXPECT_EQ(Opened(), std::vector<std::string>{"One"}) << "the one playing plays on";

    // The same file in another group is another track: it starts anew, and steps in its group.
    control.Pause();
    Select("One", 1);
    control.PlayShown();
    EXPECT_EQ(Opened(), (std::vector<std::string>{"One", "One"}));
    EXPECT_TRUE(control.CanGoPrevious());

    control.Pause();
    Select("Three");
    control.PlayShown();
    EXPECT_EQ(Opened(), (std::vector<std::string>{"One", "One", "Three"}));

    // A file shown on its own is the played one when it was played on its own.
    control.OpenAndPlay("/elsewhere/a.mp3");
    control.Pause();
    control.PlayShown();
    EXPECT_EQ(player.opened.size(), 4u);

    order.out_of_reach = {"Two"};
    control.Stop();
    Select("Two");
    control.PlayShown();
    EXPECT_EQ(player.opened.size(), 4u);
    EXPECT_EQ(view.status, TPlayStatus::OutOfReach);
    EXPECT_EQ(player.mode, Mode::Stopped) << "what played stays as it was";
    Select("Three");
    control.PlayShown();
    EXPECT_EQ(view.status, TPlayStatus::None) << "an open clears the play line";
}

// Playing on, the player is told ahead which file follows, without a gap; when it went on by
// itself, the window follows it. An end without playing on leaves the track back at its start.
TEST_F(PlayControlTest, PlaysOnThroughTheOrder) {
    order.out_of_reach = {"Three"};
    control.SetPlaysOn(true);
    Select("One");
    EXPECT_EQ(player.next, "") << "nothing open, nothing follows";
    control.PlayShown();
    EXPECT_EQ(player.next, FakeOrder::PathOfTitle("Two"));

    const int told = player.next_told;
    control.AnnounceChanges();
    EXPECT_EQ(player.next_told, told) << "told again only when it differs";

    GoOn();
    EXPECT_EQ(view.selected, "Two");
    EXPECT_EQ(view.shown, "Two");
    EXPECT_EQ(control.CurrentTrack().title, "Two");
    EXPECT_EQ(player.next, "") << "the next row is out of reach";

    // The order changed after the player was told: it plays what it was given, on its own.
    order.out_of_reach.clear();
    control.AnnounceChanges();
    ASSERT_EQ(player.next, FakeOrder::PathOfTitle("Three"));
    order.left_out = {"Three"};
    GoOn();
    EXPECT_EQ(control.CurrentTrack().path, FakeOrder::PathOfTitle("Three"));
    EXPECT_EQ(view.shown, "Two");
    EXPECT_FALSE(control.CanGoNext());

    // An end with a neighbour: it plays. Without one: the track is back at its start.
    order.left_out.clear();
    Select("Three");
    control.PlayShown();
    player.Stop();
    player.seeks.clear();
    control.AfterTrackEnded();
    EXPECT_EQ(Opened().back(), "Four");
    EXPECT_EQ(player.mode, Mode::Playing);
    EXPECT_TRUE(player.seeks.empty());

    player.Stop();
    control.AfterTrackEnded();
    EXPECT_EQ(Opened().back(), "Four");
    EXPECT_EQ(player.seeks, std::vector<std::int64_t>{0});

    // Turned off: no follower named, and an end plays nothing more.
    Select("One");
    control.PlayShown();
    control.SetPlaysOn(false);
    EXPECT_EQ(player.next, "");
    player.Stop();
    control.AfterTrackEnded();
    EXPECT_EQ(Opened().back(), "One");
}

// A failure nobody pressed a button for goes to the play line; the controls still follow.
TEST_F(PlayControlTest, AFailedPlayOnIsSaidOnThePlayLine) {
    control.SetPlaysOn(true);
    Select("One");
    control.PlayShown();
    view.unreadable = {"Two"};
    player.Stop();
    control.AfterTrackEnded();
    EXPECT_EQ(view.status, TPlayStatus::Failed);
    EXPECT_EQ(view.status_text, "cannot read Two");
    EXPECT_EQ(view.shown, "Two");
    EXPECT_EQ(view.selected, "Two") << "the selection moved before the failure";
    EXPECT_EQ(player.seeks, std::vector<std::int64_t>{0}) << "what stays stopped is at its start";
}

// A file of the order handed over from outside is its place, with its neighbours; any other file
// is shown on its own.
TEST_F(PlayControlTest, AHandedFileOfTheOrderIsItsPlace) {
    control.ShowHandedFile(FakeOrder::PathOfTitle("Three"));
    EXPECT_EQ(view.selected, "Three");
    EXPECT_EQ(view.shown, "Three");
    EXPECT_TRUE(control.CanGoNext());
    EXPECT_TRUE(control.CanGoPrevious());

    view.selected.clear();
    control.ShowHandedFile("/elsewhere/Three.mp3");
    EXPECT_EQ(view.selected, "");
    EXPECT_EQ(control.ShownTrack().path, "/elsewhere/Three.mp3");
    EXPECT_FALSE(control.CanGoNext());
}

// The observers are told once per change of what they show, and not for events that change
// none of it; a selected track plays only in the "При выделении" mode.
TEST_F(PlayControlTest, TellsTheObserversOnlyWhenTheStateChanges) {
    player.on_mode = nullptr;  // only what the control does itself is counted
    struct Step {
        const char* what;
        std::function<void()> act;
        int told;
    };
    const Step steps[] = {
        {"a track selected", [&] { Select("Two"); }, 1},
        {"the same track again", [&] { Select("Two"); }, 0},
        {"the mode it has", [&] { control.SetPlaysOnSelection(false); }, 0},
        {"the next row left out, another one next",
         [&] {
             order.left_out = {"Three"};
             control.AnnounceChanges();
         },
         0},
        {"every next row left out",
         [&] {
             order.left_out = {"Three", "Four"};
             control.AnnounceChanges();
         },
         1},
        {"the other mode", [&] { control.SetPlaysOnSelection(true); }, 1},
        {"a track selected plays", [&] { Select("One"); }, 1},
        {"a file shown and played on its own", [&] { control.OpenAndPlay("/x/y.mp3"); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        observer.told = 0;
        step.act();
        EXPECT_EQ(observer.told, step.told);
    }
    EXPECT_EQ(Opened(), (std::vector<std::string>{"One", "y"}));
    EXPECT_EQ(control.State().current.path, "/x/y.mp3");
    EXPECT_FALSE(control.State().can_go_next);
    EXPECT_TRUE(control.State().plays_on_selection);
    EXPECT_TRUE(control.State().active);
}

// The queue and the modes, with a fixed seed: a shuffle is the same on every run.
class PlaySequenceTest : public ::testing::Test {
  protected:
    static constexpr int kAlbums = 2;  // the group of three albums

    PlaySequenceTest() {
        order.groups = {{"One", "Two", "Three", "Four"},
                        {"Solo", "One", "Duo"},
                        {"A1", "A2", "B1", "B2", "B3", "C1"}};
        order.albums = {{"A1", "A"}, {"A2", "A"}, {"B1", "B"},
                        {"B2", "B"}, {"B3", "B"}, {"C1", "C"}};
        player.on_mode = [this] { control.ModeChanged(); };
        control.SetPlaysOn(true);
    }

    void SetModes(TShuffle shuffle, TRepeat repeat) {
        control.Sequence().SetShuffle(shuffle);
        control.Sequence().SetRepeat(repeat);
        control.AnnounceChanges();
    }
    void Play(const std::string& title, int group) {
        control.Select(order.Titled(title, group));
        control.PlayShown();
    }
    // The player goes on, `count` times, to the file it was told follows, as at each track's end
    // while playing on; the titles it went on to. What was named ahead is what then plays.
    std::vector<std::string> GoOn(int count) {
        std::vector<std::string> went;
        for (int i = 0; i < count && !player.next.empty(); ++i) {
            const std::string named = player.next;
            player.file = named;
            player.next.clear();
            control.TrackChanged(named);
            EXPECT_EQ(control.CurrentTrack().path, named);
            EXPECT_EQ(view.shown, FakeOrder::TitleOf(named));
            went.push_back(FakeOrder::TitleOf(named));
        }
        return went;
    }
    std::vector<std::string> PlayOn(const std::string& title, int group, int count) {
        Play(title, group);
        std::vector<std::string> played{title};
        for (const std::string& t : GoOn(count)) {
            played.push_back(t);
        }
        return played;
    }
    std::vector<std::string> Opened() const {
        std::vector<std::string> titles;
        for (const std::string& path : player.opened) {
            titles.push_back(FakeOrder::TitleOf(path));
        }
        return titles;
    }
    // Nothing is named to follow, and the track's end plays nothing more.
    bool Ends() {
        const std::size_t opened = player.opened.size();
        const bool nothing_named = player.next.empty();
        player.Stop();
        control.AfterTrackEnded();
        return nothing_named && player.opened.size() == opened;
    }

    // Every track of the album group once; by albums, each album whole, in its order.
    static void ExpectRound(const std::vector<std::string>& round, bool by_albums) {
        const std::vector<std::string> group = {"A1", "A2", "B1", "B2", "B3", "C1"};
        std::vector<std::string> sorted = round;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, group);
        if (by_albums) {
            for (std::size_t i = 0; i + 1 < round.size(); ++i) {
                if (round[i][0] == round[i + 1][0]) {
                    EXPECT_LT(round[i], round[i + 1]) << "an album in its order";
                } else {
                    EXPECT_EQ(round[i + 1][1], '1') << "an album from its start: " << round[i + 1];
                }
            }
        }
    }

    FakePlayer player;
    FakeOrder order;
    FakeView view;
    TPlayControl control{player, order, view, 20270102};
};

// Each mode over a group of three albums, played on from its first track.
TEST_F(PlaySequenceTest, PlaysOnAsTheModesSay) {
    struct Case {
        const char* what;
        TShuffle shuffle;
        TRepeat repeat;
        int go_on;
        std::vector<std::string> exact;  // empty: checked as rounds
        bool ends;
    };
    const Case cases[] = {
        {"in order", TShuffle::Off, TRepeat::Off, 9, {"A1", "A2", "B1", "B2", "B3", "C1"}, true},
        {"the track again", TShuffle::Off, TRepeat::Track, 2, {"A1", "A1", "A1"}, false},
        {"the group again",
         TShuffle::Off,
         TRepeat::Group,
         7,
         {"A1", "A2", "B1", "B2", "B3", "C1", "A1", "A2"},
         false},
        {"tracks shuffled once", TShuffle::Tracks, TRepeat::Off, 9, {}, true},
        {"tracks shuffled, round after round", TShuffle::Tracks, TRepeat::Group, 11, {}, false},
        {"albums shuffled once", TShuffle::Albums, TRepeat::Off, 9, {}, true},
        {"albums shuffled, round after round", TShuffle::Albums, TRepeat::Group, 11, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.mode = Mode::NotOpen;
        SetModes(c.shuffle, c.repeat);
        const std::vector<std::string> played = PlayOn("A1", kAlbums, c.go_on);
        if (!c.exact.empty()) {
            EXPECT_EQ(played, c.exact);
        } else {
            ASSERT_EQ(played.size(), c.ends ? 6u : 12u);
            EXPECT_EQ(played[0], "A1");
            const bool by_albums = c.shuffle == TShuffle::Albums;
            ExpectRound({played.begin(), played.begin() + 6}, by_albums);
            if (!c.ends) {
                ExpectRound({played.begin() + 6, played.end()}, by_albums);
                EXPECT_NE(played[6], played[5]) << "no track twice in a row across rounds";
            }
        }
        // "Следующая" follows the same order, only a repeat of the track lets it go on.
        EXPECT_EQ(control.CanGoNext(), !c.ends);
        EXPECT_EQ(Ends(), c.ends);
    }
}

// "Предыдущая" in a shuffle goes back through what played, and "Следующая" forward again, before
// a new pick.
TEST_F(PlaySequenceTest, PreviousInAShuffleGoesBackThroughWhatPlayed) {
    SetModes(TShuffle::Tracks, TRepeat::Off);
    const std::vector<std::string> played = PlayOn("B1", kAlbums, 3);
    ASSERT_EQ(played.size(), 4u);
    for (const int back : {2, 1, 0}) {
        control.PlayPrevious();
        EXPECT_EQ(view.shown, played[static_cast<std::size_t>(back)]);
        EXPECT_EQ(Opened().back(), played[static_cast<std::size_t>(back)]);
    }
    EXPECT_FALSE(control.CanGoPrevious());
    for (const int forward : {1, 2, 3}) {
        // Named ahead too: playing on from a track stepped back to goes forward the same way.
        EXPECT_EQ(player.told, FakeOrder::PathOfTitle(played[static_cast<std::size_t>(forward)]));
        control.PlayNext();
        EXPECT_EQ(view.shown, played[static_cast<std::size_t>(forward)]);
    }
    control.PlayNext();
    EXPECT_EQ(std::count(played.begin(), played.end(), view.shown), 0) << "a new pick";
}

// Queued tracks come first in any mode, each leaving the queue as it starts, even where a filter
// left its row out; then playing on goes on after the track the queue came after.
TEST_F(PlaySequenceTest, TheQueueComesBeforePlayingOn) {
    for (const TShuffle shuffle : {TShuffle::Off, TShuffle::Tracks}) {
        SCOPED_TRACE(static_cast<int>(shuffle));
        player.mode = Mode::NotOpen;
        order.left_out.clear();
        SetModes(shuffle, TRepeat::Track);
        Play("One", 0);
        control.Sequence().Enqueue(order.Titled("Duo", 1));
        control.Sequence().EnqueueFirst(order.Titled("Solo", 1));
        order.left_out = {"Duo"};
        control.AnnounceChanges();
        const unsigned queue_shown = control.State().queue_changes;
        EXPECT_EQ(GoOn(2), (std::vector<std::string>{"Solo", "Duo"}));
        EXPECT_TRUE(control.Sequence().Queue().empty());
        EXPECT_NE(control.State().queue_changes, queue_shown) << "the window is told";
        control.PlayPrevious();
        EXPECT_EQ(view.shown, "Solo") << "back through what played";
        control.Sequence().SetRepeat(TRepeat::Off);
        control.PlayNext();  // forward to Duo
        EXPECT_EQ(view.shown, "Duo");
        player.Stop();
        control.AfterTrackEnded();
        if (shuffle == TShuffle::Off) {
            EXPECT_EQ(view.shown, "Two");
        } else {
            const std::set<std::string> rest = {"Two", "Three", "Four"};
            EXPECT_TRUE(rest.contains(view.shown))
                << view.shown << ": the shuffle of the group the queue came after";
        }
        EXPECT_EQ(Opened().back(), view.shown);
    }

    // The listener reorders and prunes the queue.
    auto& sequence = control.Sequence();
    for (const char* title : {"One", "Two", "Three"}) {
        sequence.Enqueue(order.Titled(title, 0));
    }
    sequence.MoveInQueue(0, 2);
    sequence.RemoveFromQueue(0);
    sequence.MoveInQueue(1, 0);
    std::vector<std::string> queued;
    for (const TPlace& place : sequence.Queue()) {
        queued.push_back(FakeOrder::TitleOf(PathOf(place)));
    }
    EXPECT_EQ(queued, (std::vector<std::string>{"One", "Three"}));
}

// A queued entry the listener plays himself leaves the queue alone: what was queued before it
// still plays next. The same track played from its own row stays queued. A group goes in whole,
// in its order, in front or at the end.
TEST_F(PlaySequenceTest, AChosenQueuedTrackLeavesAloneAndAGroupGoesInWhole) {
    auto& sequence = control.Sequence();
    auto titles = [&] {
        std::vector<std::string> queued;
        for (const TPlace& place : sequence.Queue()) {
            queued.push_back(FakeOrder::TitleOf(PathOf(place)));
        }
        return queued;
    };
    sequence.Enqueue(order.Titled("Solo", 1));
    sequence.Enqueue(order.Titled("Duo", 1));
    Play("Duo", 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Solo", "Duo"}));
    control.Select(sequence.Queue()[1]);
    control.PlayShown();
    EXPECT_EQ(view.shown, "Duo");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Solo"}));

    sequence.Enqueue({order.Titled("One", 0), TPlace{}, order.Titled("Two", 0)}, true);
    sequence.Enqueue({order.Titled("Three", 0)}, false);
    EXPECT_EQ(titles(), (std::vector<std::string>{"One", "Two", "Solo", "Three"}));
    control.AnnounceChanges();
    EXPECT_EQ(GoOn(1), (std::vector<std::string>{"One"}));
}

// "Следующая" at the group's last track goes on to a queued track, and with the group repeated;
// the modes changed from outside are told once, the same mode again not at all.
TEST_F(PlaySequenceTest, WhereNextGoesFollowsTheQueueAndTheModes) {
    CountingObserver observer;
    control.AddObserver(&observer);
    Play("Four", 0);
    EXPECT_FALSE(control.State().can_go_next);
    control.Sequence().Enqueue(order.Titled("Solo", 1));
    control.AnnounceChanges();
    EXPECT_TRUE(control.State().can_go_next);
    control.Sequence().ClearQueue();
    control.AnnounceChanges();
    EXPECT_FALSE(control.State().can_go_next);

    TNowPlaying& remote = control;
    observer.told = 0;
    remote.SetRepeat(TRepeat::Group);
    EXPECT_EQ(observer.told, 1);
    EXPECT_TRUE(control.State().can_go_next);
    EXPECT_EQ(control.State().modes.repeat, TRepeat::Group);
    remote.SetRepeat(TRepeat::Group);
    remote.SetShuffle(TShuffle::Tracks);
    remote.SetShuffle(TShuffle::Tracks);
    EXPECT_EQ(observer.told, 2);
    EXPECT_EQ(remote.Modes(), (TPlayModes{TShuffle::Tracks, TRepeat::Group, false}));
    control.RemoveObserver(&observer);
}

// "Остановить после текущего": the track ends and nothing follows, once.
TEST_F(PlaySequenceTest, StopAfterFiresOnce) {
    Play("One", 0);
    control.Sequence().SetStopAfter(true);
    control.AnnounceChanges();
    EXPECT_TRUE(control.State().modes.stop_after);
    EXPECT_TRUE(Ends());
    EXPECT_FALSE(control.State().modes.stop_after) << "reset, and the menu is told";
    EXPECT_EQ(player.next, FakeOrder::PathOfTitle("Two")) << "playing on again";
    control.PlayShown();
    player.Stop();
    control.AfterTrackEnded();
    EXPECT_EQ(Opened().back(), "Two");
}

// Tracks out of reach are passed over with one note on the play line; where none is in reach
// playing on stops rather than going round.
TEST_F(PlaySequenceTest, TracksOutOfReachArePassedOver) {
    SetModes(TShuffle::Off, TRepeat::Group);
    order.out_of_reach = {"Two", "Three"};
    Play("One", 0);
    control.Sequence().Enqueue(order.Titled("Duo", 1));
    control.Sequence().EnqueueFirst(order.Titled("Solo", 1));
    order.out_of_reach.insert("Solo");
    control.AnnounceChanges();
    EXPECT_EQ(GoOn(1), std::vector<std::string>{"Duo"});
    EXPECT_EQ(view.skipped_told, 1);
    EXPECT_TRUE(control.Sequence().Queue().empty()) << "passed over, and gone from the queue";
    view.skipped_told = 0;
    EXPECT_EQ(GoOn(2), (std::vector<std::string>{"Four", "One"}));
    EXPECT_EQ(view.skipped_told, 1);
    EXPECT_EQ(view.status, TPlayStatus::Skipped);

    for (const TShuffle shuffle : {TShuffle::Off, TShuffle::Tracks, TShuffle::Albums}) {
        for (const TRepeat repeat : {TRepeat::Track, TRepeat::Group}) {
            SCOPED_TRACE(static_cast<int>(shuffle) * 10 + static_cast<int>(repeat));
            order.out_of_reach.clear();
            SetModes(shuffle, repeat);
            Play("A2", kAlbums);
            order.out_of_reach = {"A1", "A2", "B1", "B2", "B3", "C1"};  // the drive went
            control.AnnounceChanges();
            EXPECT_FALSE(control.CanGoNext());
            EXPECT_TRUE(Ends());
        }
    }
}

}  // namespace
}  // namespace mp3skelno
