#include "play/play_control.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace mp3skelno {
namespace {

using Mode = TPlayMode;

// Announces on the way out, whatever failed on the way: the buttons and the desktop follow what
// changed before the failure.
class TAnnounceOnExit {
  public:
    explicit TAnnounceOnExit(TPlayControl& control) : control_(control) {}
    ~TAnnounceOnExit() { control_.AnnounceChanges(); }
    TAnnounceOnExit(const TAnnounceOnExit&) = delete;
    TAnnounceOnExit& operator=(const TAnnounceOnExit&) = delete;

  private:
    TPlayControl& control_;
};

}  // namespace

TPlayControl::TPlayControl(TPlayer& player, TPlayOrder& order, TPlayView& view, std::uint64_t seed)
    : player_(player), order_(order), view_(view), sequence_(order, seed) {
    announced_ = CurrentState();
}

void TPlayControl::SetPlaysOnSelection(bool on_selection) {
    plays_on_selection_ = on_selection;
    AnnounceChanges();
}

void TPlayControl::SetPlaysOn(bool play_on) {
    plays_on_ = play_on;
    QueueNextTrack();
}

void TPlayControl::Select(const TPlace& place) {
    // Also when the length cannot be read: the panel and the shown place have changed by then.
    const TAnnounceOnExit announce(*this);
    ShowPlace(place, plays_on_selection_ ? TShowFor::Playing : TShowFor::Browsing);
    if (plays_on_selection_) {
        OpenAndPlayShown();
    }
}

void TPlayControl::ShowFile(const std::string& path) {
    const TAnnounceOnExit announce(*this);
    ShowPlace(view_.LooseFile(path), TShowFor::Browsing);
}

void TPlayControl::ShowHandedFile(const std::string& path) {
    const TAnnounceOnExit announce(*this);
    TPlace place = order_.Find(path);
    // Whoever handed it in hears at once when it cannot be read, and may play it next.
    if (!place) {
        ShowPlace(view_.LooseFile(path), TShowFor::HandedIn);
        return;
    }
    view_.Select(place);
    ShowPlace(std::move(place), TShowFor::HandedIn);
}

TTrackInfo TPlayControl::ShownTrack() const {
    return order_.Track(shown_);
}

void TPlayControl::ShowPlace(TPlace place, TShowFor purpose) {
    shown_ = std::move(place);
    view_.Show(shown_, purpose);
}

template <typename Request>
void TPlayControl::Quietly(Request request) {
    const bool before = std::exchange(quiet_, true);
    try {
        request();
    } catch (...) {
        quiet_ = before;
        throw;
    }
    quiet_ = before;
}

bool TPlayControl::ShowsThePlayed() const {
    return order_.Same(shown_, playing_);
}

void TPlayControl::PlayShown() {
    const bool same = ShowsThePlayed() && player_.GetFileName() == ShownTrack().path;
    if (same && player_.Opening()) {
        player_.Play();  // plays once open, rather than opening it anew
        if (player_.Opening() || player_.GetMode() != Mode::NotOpen) {
            return;
        }
        // The open failed just now, and said so on the play line: the press opens it anew, as
        // it would have had the failure come a moment earlier.
    }
    if (same && player_.GetMode() == Mode::Paused) {
        player_.Pause();  // resumes
        return;
    }
    OpenAndPlayShown();
}

void TPlayControl::PlaySelected() {
    if (player_.GetMode() == Mode::Playing && ShowsThePlayed() &&
        player_.GetFileName() == ShownTrack().path) {
        return;
    }
    PlayShown();
}

void TPlayControl::PlayIfOnSelection() {
    if (plays_on_selection_) {
        OpenAndPlayShown();
    }
}

void TPlayControl::Pause() {
    player_.Pause();
}

void TPlayControl::Stop() {
    player_.Stop();
    // Back to the start, as the slider and the label then say, and as a later play begins.
    player_.Seek(0);
}

void TPlayControl::PauseKey() {
    if (player_.ModeOnceOpen() == Mode::Playing) {
        Pause();
    }
}

void TPlayControl::StopKey() {
    // Unlike the button, the key is there with nothing open too: then it has nothing to stop.
    if (player_.ModeOnceOpen() != Mode::NotOpen) {
        Stop();
    }
}

void TPlayControl::PlayPause() {
    if (player_.ModeOnceOpen() == Mode::Playing) {
        Pause();
    } else {
        PlayCurrentShown();
    }
}

bool TPlayControl::OpenShown(int step) {
    const TTrackInfo shown = ShownTrack();
    if (shown.path.empty()) {
        return false;  // nothing shown yet: nothing to play
    }
    if (order_.PlayablePath(shown_).empty()) {
        // Said where a failed play is said; what plays now goes on.
        view_.SayPlayStatus(TPlayStatus::OutOfReach, nullptr);
        return false;
    }
    player_.SetFileName(shown.path);
    // From now on the shown track is the one playing, and the player's reports about the open
    // already name it.
    playing_ = shown_;
    playing_track_ = shown;
    const bool skipped = sequence_.Started(playing_, step);
    // Before the open: a short track may ask for its follower while it is still being opened.
    queued_next_.clear();
    QueueNextTrack(true);
    view_.SayPlayStatus(skipped ? TPlayStatus::Skipped : TPlayStatus::None, nullptr);
    open_quiet_ = quiet_;
    player_.Open();
    return true;
}

void TPlayControl::OpenAndPlayShown(int step) {
    if (OpenShown(step)) {
        player_.Play();
    }
}

TNavigationState TPlayControl::CurrentState() const {
    // Pause and Stop act on a file still being opened as on the open one, which it is soon.
    const Mode heading = player_.ModeOnceOpen();
    return {CurrentTrack(),
            CanGoNext(),
            CanGoPrevious(),
            player_.GetMode() != Mode::NotOpen,
            heading == Mode::Playing || heading == Mode::Paused,
            plays_on_selection_,
            sequence_.Modes(),
            sequence_.QueueChanges()};
}

void TPlayControl::AnnounceChanges() {
    QueueNextTrack();
    TNavigationState now = CurrentState();
    if (now == announced_) {
        return;
    }
    announced_ = std::move(now);
    // An observer may come or go while it is told.
    const std::vector<TNowPlayingObserver*> observers = observers_;
    for (TNowPlayingObserver* observer : observers) {
        observer->NowPlayingChanged();
    }
}

void TPlayControl::TracksMoved() {
    if (playing_) {
        playing_track_ = order_.Track(playing_);
    }
    AnnounceChanges();
}

TPlace TPlayControl::Neighbour(int step, bool playing_on) const {
    const TPlace& from =
        player_.GetMode() != Mode::NotOpen || player_.Opening() ? playing_ : shown_;
    if (!from) {
        return nullptr;
    }
    return step > 0 ? sequence_.Next(from, playing_on) : sequence_.Previous(from);
}

bool TPlayControl::StepTrack(int step, bool playing_on) {
    TPlace neighbour = Neighbour(step, playing_on);
    if (!neighbour) {
        return false;
    }
    // Whatever fails below, the controls and the remote controls see the new selection.
    const TAnnounceOnExit announce(*this);
    view_.Select(neighbour);
    ShowPlace(std::move(neighbour), TShowFor::Playing);
    OpenAndPlayShown(step);
    return true;
}

void TPlayControl::StepKeepingMode(int step) {
    const Mode mode = player_.ModeOnceOpen();
    if (mode == Mode::Playing) {
        StepTrack(step);
        return;
    }
    TPlace neighbour = Neighbour(step);
    if (!neighbour) {
        return;
    }
    const TAnnounceOnExit announce(*this);
    view_.Select(neighbour);
    ShowPlace(std::move(neighbour), mode != Mode::NotOpen ? TShowFor::Playing : TShowFor::Browsing);
    if (mode == Mode::NotOpen) {
        return;  // the shown track is the current one: Play starts it
    }
    OpenShown(step);
    if (mode == Mode::Paused) {
        player_.Hold();
    }
}

void TPlayControl::QueueNextTrack(bool opening) {
    std::string next;
    // Nothing open: nothing plays that a file could follow, unless it is being opened now, when
    // a first track that is short asks for its follower before the window hears it opened.
    if (plays_on_ && (opening || player_.Opening() || player_.GetMode() != Mode::NotOpen)) {
        if (const TPlace neighbour = Neighbour(+1, true)) {
            next = order_.PlayablePath(neighbour);
        }
    }
    if (next != queued_next_) {
        queued_next_ = next;
        player_.SetNextFileName(std::move(next));
    }
}

void TPlayControl::ModeChanged() {
    AnnounceChanges();
}

void TPlayControl::OpenFailed(const std::string& message) {
    const TAnnounceOnExit announce(*this);
    const std::runtime_error error(message);
    if (open_quiet_) {
        view_.SayPlayStatus(TPlayStatus::Failed, &error);
        return;
    }
    throw error;
}

void TPlayControl::AfterTrackEnded() {
    // Not when turned off, or when the listener did something else meanwhile.
    if (plays_on_ && player_.GetMode() == Mode::Stopped) {
        // Nobody pressed anything: a failure goes to the status line, not into a box.
        try {
            Quietly([this] { StepTrack(+1, true); });
        } catch (const std::exception& error) {
            view_.SayPlayStatus(TPlayStatus::Failed, &error);
        }
    }
    // "Остановить после текущего" is for one track: it has fired, or the track ended without
    // playing on.
    if (sequence_.Modes().stop_after) {
        sequence_.TrackEnded();
        AnnounceChanges();
    }
    // A track played to its end is back at its start, as after Stop: the slider and the label
    // say so, and playing it again begins there.
    if (player_.GetMode() == Mode::Stopped) {
        player_.Seek(0);
    }
}

void TPlayControl::TrackChanged(const std::string& path) {
    queued_next_.clear();  // spent by the player
    const TAnnounceOnExit announce(*this);
    TPlace neighbour = Neighbour(+1, true);
    if (!neighbour || order_.PlayablePath(neighbour) != path) {
        // The order changed after the player was told: it plays the file it was given, which no
        // longer stands next to the one before.
        playing_ = nullptr;
        playing_track_ = {path, {}, {}, {}};
        return;
    }
    // As a step to the next track would, only without opening it: it plays already.
    view_.Select(neighbour);
    try {
        ShowPlace(std::move(neighbour), TShowFor::Playing);
    } catch (const std::exception& error) {
        view_.SayPlayStatus(TPlayStatus::Failed, &error);
    }
    playing_ = shown_;
    playing_track_ = ShownTrack();
    if (sequence_.Started(playing_, +1)) {
        view_.SayPlayStatus(TPlayStatus::Skipped, nullptr);
    }
}

TTrackInfo TPlayControl::CurrentTrack() const {
    if (player_.GetMode() != Mode::NotOpen || player_.Opening()) {
        return playing_track_;
    }
    return ShownTrack();
}

bool TPlayControl::CanGoNext() const {
    return Neighbour(+1) != nullptr;
}

bool TPlayControl::CanGoPrevious() const {
    return Neighbour(-1) != nullptr;
}

void TPlayControl::PlayCurrent() {
    Quietly([this] { PlayCurrentShown(); });
}

void TPlayControl::PlayCurrentShown() {
    if (player_.Opening()) {
        player_.Play();  // plays once open
        if (player_.Opening() || player_.GetMode() != Mode::NotOpen) {
            return;
        }
        // It failed just now (see PlayShown): opened anew below.
    }
    switch (player_.GetMode()) {
        case Mode::NotOpen:
            OpenAndPlayShown();
            break;
        case Mode::Paused:
            player_.Pause();  // resumes
            break;
        case Mode::Stopped:
            player_.Play();
            break;
        case Mode::Playing:
            break;
    }
}

void TPlayControl::Next() {
    Quietly([this] { StepKeepingMode(+1); });
}

void TPlayControl::Previous() {
    Quietly([this] { StepKeepingMode(-1); });
}

void TPlayControl::OpenAndPlay(const std::string& path) {
    const TAnnounceOnExit announce(*this);
    Quietly([&] {
        ShowHandedFile(path);
        OpenAndPlayShown();
    });
}

void TPlayControl::SetShuffle(TShuffle shuffle) {
    // The same mode again keeps the round dealt: the order ahead stays as it was named.
    if (shuffle != sequence_.Modes().shuffle) {
        sequence_.SetShuffle(shuffle);
        AnnounceChanges();
    }
}

void TPlayControl::SetRepeat(TRepeat repeat) {
    sequence_.SetRepeat(repeat);
    AnnounceChanges();
}

void TPlayControl::AddObserver(TNowPlayingObserver* observer) {
    observers_.push_back(observer);
}

void TPlayControl::RemoveObserver(TNowPlayingObserver* observer) {
    std::erase(observers_, observer);
}

}  // namespace mp3skelno
