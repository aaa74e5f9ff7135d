#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <string>
#include <vector>

#include "playback/media_player.h"
#include "playback/now_playing.h"

class QAbstractItemModel;

namespace mp3skelno {

// What the window's buttons and the desktop's media controls show of playback; announced only
// when it differs from what was announced last.
struct TNavigationState {
    TTrackInfo current;  // CurrentTrack()
    bool can_go_next = false;
    bool can_go_previous = false;
    bool open = false;                // the player has a file open
    bool active = false;              // playing or paused: Pause and Stop have something to do
    bool plays_on_selection = false;  // "При выделении" rather than "При нажатие"

    bool operator==(const TNavigationState&) const = default;
};

// What the navigator asks of the window that shows the model (TMainForm). ShowNode, ShowFile and
// PlayShownTrack throw an exception carrying the user's message when they fail.
class TNavigatorWindow {
  public:
    // The record the panel shows, as a listener outside is told it; no path when none is shown.
    virtual TTrackInfo ShownTrack() const = 0;
    // Whether `index` of the model stands for a track rather than a group or a branch.
    virtual bool IsTrackNode(const QModelIndex& index) const = 0;
    // The file the track node `index` plays, as the file system's bytes; empty when it is out of
    // reach.
    virtual std::string PlayablePathAt(const QModelIndex& index) const = 0;
    // Makes `index` the view's current row without acting on it as on the user's selection.
    virtual void SelectNode(const QModelIndex& index) = 0;
    // Fills the panel from the track node `index`.
    virtual void ShowNode(const QModelIndex& index) = 0;
    // Fills the panel from a file that may be no node of the model; it calls ClearShownNode.
    virtual void ShowFile(const std::string& path) = 0;
    // Opens the shown track, stopped at its start; it calls ShownTrackOpening just before.
    virtual void OpenShownTrack() = 0;
    // Opens and plays the shown track, as OpenShownTrack then Play.
    virtual void PlayShownTrack() = 0;
    // The track node of the album branch that stands for the file at `path`, shown by the view
    // (the window may clear what hides it); invalid when the collection holds no such file.
    virtual QModelIndex TrackNodeOf(const std::string& path) = 0;
    // A failure nobody pressed a button for: said where failed plays are said, not in a box.
    virtual void ShowPlayStatus(const QString& text) = 0;

  protected:
    ~TNavigatorWindow() = default;
};

// Playback navigation over the model a view shows: which track node is shown and which one plays,
// what Next and Previous lead to (the neighbouring track row of the same parent, so that they go
// through what the view shows, in its order and without what it leaves out), playing on after a
// track's end, and what the desktop's media controls are told. The window owns it and hands it
// to main and the media-controls service as their TNowPlaying.
class TTrackNavigator : public QObject, public TNowPlaying, private TMediaPlayerObserver {
  public:
    // `model` is the view's; every index given to the navigator or to the window is one of its.
    // The navigator must go before the model, the player and the window.
    TTrackNavigator(QAbstractItemModel& model, TMediaPlayer& player, TNavigatorWindow& window,
                    QObject* parent = nullptr);
    ~TTrackNavigator() override;
    TTrackNavigator(const TTrackNavigator&) = delete;
    TTrackNavigator& operator=(const TTrackNavigator&) = delete;

    // What the observers were told last.
    const TNavigationState& State() const { return announced_; }

    // "При выделении": a selected track plays at once.
    bool PlaysOnSelection() const { return plays_on_selection_; }
    void SetPlaysOnSelection(bool on_selection);
    // "Играть дальше по списку": a track that ends is followed by the next one of its group,
    // without a gap: the player is told ahead which file follows.
    void SetPlaysOn(bool play_on);

    // The user made the track node `index` current: it is shown, and played when the mode says
    // so.
    void Select(const QModelIndex& index);
    // The window shows a file on its own, with no neighbours. The window announces once the panel
    // is filled.
    void ClearShownNode();
    // A file handed over from outside (the command line, a second start, a drop): its track node
    // in the album branch is selected and shown when the collection holds it, so that Next,
    // Previous and playing on go on from there; else it is shown on its own.
    void ShowHandedFile(const std::string& path);
    // The window's "Следующая" and "Предыдущая": the neighbour is selected, shown and played.
    void PlayNext() { StepTrack(+1); }
    void PlayPrevious() { StepTrack(-1); }
    // The window is about to open the shown track: from now on it is the one playing, and the
    // player's reports about the open already name it.
    void ShownTrackOpening();
    // The track node shown is the one that was played last; a file shown on its own is none, as
    // is one played on its own.
    bool ShowsThePlayedNode() const;
    // Tells the observers, when what they show differs from what they were told last, and the
    // player which file follows the playing one.
    void AnnounceChanges();

    // TNowPlaying
    TTrackInfo CurrentTrack() const override;
    bool CanGoNext() const override;
    bool CanGoPrevious() const override;
    void PlayCurrent() override;
    void Next() override;
    void Previous() override;
    void OpenAndPlay(const std::string& path) override;
    void AddObserver(TNowPlayingObserver* observer) override;
    void RemoveObserver(TNowPlayingObserver* observer) override;

  private:
    // TMediaPlayerObserver
    void ModeChanged(TMediaPlayer::TMPModes mode) override;
    void TrackEnded() override;
    void TrackChanged(const std::string& path) override;

    TNavigationState CurrentState() const;
    // The track row next to the one playing (or else shown) under the same parent; invalid at
    // the ends and next to a row that is no track.
    QModelIndex NeighbourTrack(int step) const;
    // Selects, shows and plays the neighbour; false when there is none.
    bool StepTrack(int step);
    // Selects and shows the neighbour, leaving a paused or stopped player so (on the neighbour),
    // as the desktop's media controls ask of Next and Previous.
    void StepKeepingMode(int step);
    void ShowNodeAt(const QModelIndex& index);
    void PlayOnAfterEnd();
    // Names the next row of the playing track's group to the player while playing on, nothing
    // otherwise; told again only when it differs.
    void QueueNextTrack();

    QAbstractItemModel& model_;
    TMediaPlayer& player_;
    TNavigatorWindow& window_;
    // The track node shown (invalid for a file shown on its own), and the one that was played,
    // below the view's proxies (proxy_chain.h).
    QPersistentModelIndex shown_node_;
    QPersistentModelIndex playing_node_;
    TTrackInfo playing_track_;
    bool plays_on_selection_ = false;
    bool plays_on_ = false;
    // What the player was told follows; it forgets it once it went on to it, and so does this.
    std::string queued_next_;
    TNavigationState announced_;
    std::vector<TNowPlayingObserver*> observers_;
};

}  // namespace mp3skelno
