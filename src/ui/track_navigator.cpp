#include "ui/track_navigator.h"

#include <QAbstractItemModel>
#include <QScopeGuard>
#include <algorithm>
#include <exception>

#include "ui/error_texts.h"
#include "ui/proxy_chain.h"

namespace mp3skelno {

using Mode = TMediaPlayer::TMPModes;

TTrackNavigator::TTrackNavigator(QAbstractItemModel& model, TMediaPlayer& player,
                                 TNavigatorWindow& window, QObject* parent)
    : QObject(parent), model_(model), player_(player), window_(window) {
    announced_ = CurrentState();
    // Rows that arrive, leave, move or are filtered out may give the shown or playing track
    // other neighbours.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &TTrackNavigator::AnnounceChanges);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, &TTrackNavigator::AnnounceChanges);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, &TTrackNavigator::AnnounceChanges);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &TTrackNavigator::AnnounceChanges);
    connect(&model_, &QAbstractItemModel::modelReset, this, &TTrackNavigator::AnnounceChanges);
    player_.AddObserver(this);
}

TTrackNavigator::~TTrackNavigator() {
    player_.RemoveObserver(this);
}

void TTrackNavigator::SetPlaysOn(bool play_on) {
    plays_on_ = play_on;
    QueueNextTrack();
}

void TTrackNavigator::SetPlaysOnSelection(bool on_selection) {
    plays_on_selection_ = on_selection;
    AnnounceChanges();
}

void TTrackNavigator::Select(const QModelIndex& index) {
    // Also when the length cannot be read: the panel and the shown node have changed by then.
    const auto announce = qScopeGuard([this] { AnnounceChanges(); });
    ShowNodeAt(index);
    if (plays_on_selection_) {
        window_.PlayShownTrack();
    }
}

void TTrackNavigator::ClearShownNode() {
    shown_node_ = QPersistentModelIndex();
}

void TTrackNavigator::ShownTrackOpening() {
    playing_node_ = shown_node_;
    playing_track_ = window_.ShownTrack();
    // Before the open: a short track may ask for its follower while it is still being opened.
    // The open may also drop a file handed over for the track before.
    queued_next_.clear();
    QueueNextTrack();
}

bool TTrackNavigator::ShowsThePlayedNode() const {
    return shown_node_ == playing_node_;
}

TNavigationState TTrackNavigator::CurrentState() const {
    const Mode mode = player_.GetMode();
    return {CurrentTrack(),
            CanGoNext(),
            CanGoPrevious(),
            mode != Mode::NotOpen,
            mode == Mode::Playing || mode == Mode::Paused,
            plays_on_selection_};
}

void TTrackNavigator::AnnounceChanges() {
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

void TTrackNavigator::ShowNodeAt(const QModelIndex& index) {
    shown_node_ = BelowProxies(model_, index);
    window_.ShowNode(index);
}

QModelIndex TTrackNavigator::NeighbourTrack(int step) const {
    const bool open = player_.GetMode() != Mode::NotOpen;
    const QModelIndex from = ThroughProxies(model_, open ? playing_node_ : shown_node_);
    if (!from.isValid()) {
        return {};
    }
    const QModelIndex neighbour = from.sibling(from.row() + step, 0);
    if (!neighbour.isValid() || !window_.IsTrackNode(neighbour)) {
        return {};
    }
    return neighbour;
}

bool TTrackNavigator::StepTrack(int step) {
    const QModelIndex neighbour = NeighbourTrack(step);
    if (!neighbour.isValid()) {
        return false;
    }
    // Whatever fails below, the controls and the remote controls see the new selection.
    const auto announce = qScopeGuard([this] { AnnounceChanges(); });
    window_.SelectNode(neighbour);
    ShowNodeAt(neighbour);
    window_.PlayShownTrack();
    return true;
}

void TTrackNavigator::StepKeepingMode(int step) {
    const Mode mode = player_.GetMode();
    if (mode == Mode::Playing) {
        StepTrack(step);
        return;
    }
    const QModelIndex neighbour = NeighbourTrack(step);
    if (!neighbour.isValid()) {
        return;
    }
    const auto announce = qScopeGuard([this] { AnnounceChanges(); });
    window_.SelectNode(neighbour);
    ShowNodeAt(neighbour);
    if (mode == Mode::NotOpen) {
        return;  // the shown track is the current one: Play starts it
    }
    window_.OpenShownTrack();
    if (mode == Mode::Paused) {
        player_.Hold();
    }
}

void TTrackNavigator::QueueNextTrack() {
    std::string next;
    if (plays_on_ && player_.GetMode() != Mode::NotOpen) {
        if (const QModelIndex neighbour = NeighbourTrack(+1); neighbour.isValid()) {
            next = window_.PlayablePathAt(neighbour);
        }
    }
    if (next != queued_next_) {
        queued_next_ = next;
        player_.SetNextFileName(std::move(next));
    }
}

void TTrackNavigator::PlayOnAfterEnd() {
    if (!plays_on_ || player_.GetMode() != Mode::Stopped) {
        return;  // turned off, or the listener did something else meanwhile
    }
    // Nobody pressed anything: a failure goes to the status line, not into a box.
    try {
        StepTrack(+1);
    } catch (const std::exception& error) {
        window_.ShowPlayStatus(ErrorText(error));
    }
}

void TTrackNavigator::ModeChanged(TMediaPlayer::TMPModes) {
    AnnounceChanges();
}

void TTrackNavigator::TrackEnded() {
    // Not from inside the player's report: the step opens another file.
    QMetaObject::invokeMethod(this, &TTrackNavigator::PlayOnAfterEnd, Qt::QueuedConnection);
}

void TTrackNavigator::TrackChanged(const std::string& path) {
    queued_next_.clear();  // spent by the player
    const auto announce = qScopeGuard([this] { AnnounceChanges(); });
    const QModelIndex neighbour = NeighbourTrack(+1);
    if (!neighbour.isValid() || window_.PlayablePathAt(neighbour) != path) {
        // The rows moved after the player was told: it plays the file it was given, which no
        // longer stands next to the one before.
        playing_node_ = QPersistentModelIndex();
        playing_track_ = {path, {}, {}, {}};
        return;
    }
    // As a step to the next track would, only without opening it: it plays already.
    window_.SelectNode(neighbour);
    try {
        ShowNodeAt(neighbour);
    } catch (const std::exception& error) {
        window_.ShowPlayStatus(ErrorText(error));
    }
    playing_node_ = shown_node_;
    playing_track_ = window_.ShownTrack();
}

TTrackInfo TTrackNavigator::CurrentTrack() const {
    if (player_.GetMode() != Mode::NotOpen) {
        return playing_track_;
    }
    return window_.ShownTrack();
}

bool TTrackNavigator::CanGoNext() const {
    return NeighbourTrack(+1).isValid();
}

bool TTrackNavigator::CanGoPrevious() const {
    return NeighbourTrack(-1).isValid();
}

void TTrackNavigator::PlayCurrent() {
    switch (player_.GetMode()) {
        case Mode::NotOpen:
            window_.PlayShownTrack();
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

void TTrackNavigator::Next() {
    StepKeepingMode(+1);
}

void TTrackNavigator::Previous() {
    StepKeepingMode(-1);
}

void TTrackNavigator::ShowHandedFile(const std::string& path) {
    const auto announce = qScopeGuard([this] { AnnounceChanges(); });
    const QModelIndex node = window_.TrackNodeOf(path);
    if (!node.isValid()) {
        window_.ShowFile(path);
        return;
    }
    window_.SelectNode(node);
    ShowNodeAt(node);
}

void TTrackNavigator::OpenAndPlay(const std::string& path) {
    const auto announce = qScopeGuard([this] { AnnounceChanges(); });
    ShowHandedFile(path);
    window_.PlayShownTrack();
}

void TTrackNavigator::Raise() {
    window_.Raise();
}

void TTrackNavigator::Quit() {
    window_.Quit();
}

void TTrackNavigator::AddObserver(TNowPlayingObserver* observer) {
    observers_.push_back(observer);
}

void TTrackNavigator::RemoveObserver(TNowPlayingObserver* observer) {
    std::erase(observers_, observer);
}

}  // namespace mp3skelno
