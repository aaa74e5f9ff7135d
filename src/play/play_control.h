#pragma once

#include <cstdint>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "play/now_playing.h"
#include "play/play_order.h"
#include "play/play_sequence.h"
#include "play/player.h"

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
    TPlayModes modes;                 // stop after resets by itself once it fired
    unsigned queue_changes = 0;       // TPlaySequence::QueueChanges: the queue is shown anew

    bool operator==(const TNavigationState&) const = default;
};

// What the play line of the window says.
enum class TPlayStatus {
    None,        // nothing: a track is being opened
    OutOfReach,  // the shown track's file is out of reach, so it does not play
    Failed,      // a step nobody pressed a button for failed; the message says why
    Skipped,     // tracks out of reach were passed over to reach the one that plays
};

// What a track is shown for, which says how the view reads its length.
enum class TShowFor {
    Browsing,  // the length may come later; the view reports a failure
    Playing,   // the file is opened for playing right after, or plays already
    HandedIn,  // handed in from outside
    // Playing and HandedIn: the length is read at once, and an exception carrying the user's
    // message says it cannot be read (what was filled before stays).
};

// What the play logic asks of the window that shows the tracks.
class TPlayView {
  public:
    // Makes `place` the view's current row without acting on it as on the user's selection.
    virtual void Select(const TPlace& place) = 0;
    // Fills the panel from the track at `place`.
    virtual void Show(const TPlace& place, TShowFor purpose) = 0;
    // A place with no neighbours for a file that may be in no order, read as it is now.
    virtual TPlace LooseFile(const std::string& path) = 0;
    // `error` is the failure, for TPlayStatus::Failed (the view words it); null otherwise.
    virtual void SayPlayStatus(TPlayStatus status, const std::exception* error) = 0;

  protected:
    ~TPlayView() = default;
};

// What plays and what is shown, and the requests of the window's buttons and keys and of the
// desktop's media controls: the shown track and the playing one are places of a TPlayOrder, so
// Next, Previous and playing on after a track's end step through that order as its TPlaySequence
// (the queue, shuffle, repeat, stop after) shapes it. The player is told
// ahead which file follows while playing on, so that it goes on without a gap. The owner hands
// in the player's reports and announces the order's changes (AnnounceChanges).
class TPlayControl : public TNowPlaying {
  public:
    // The player, the order and the view must outlive the control; `seed` makes the shuffles
    // repeatable.
    TPlayControl(TPlayer& player, TPlayOrder& order, TPlayView& view,
                 std::uint64_t seed = std::random_device{}());
    TPlayControl(const TPlayControl&) = delete;
    TPlayControl& operator=(const TPlayControl&) = delete;

    // The queue and the modes. After changing them, AnnounceChanges tells the player and the
    // observers what now follows.
    TPlaySequence& Sequence() { return sequence_; }
    const TPlaySequence& Sequence() const { return sequence_; }

    // What the observers were told last.
    const TNavigationState& State() const { return announced_; }
    // The place of the track playing, or played last; none before the first.
    const TPlace& PlayingPlace() const { return playing_; }

    // "При выделении": a selected track plays at once.
    bool PlaysOnSelection() const { return plays_on_selection_; }
    void SetPlaysOnSelection(bool on_selection);
    // "Играть дальше по списку": a track that ends is followed by the next one of the order,
    // without a gap.
    void SetPlaysOn(bool play_on);

    // The user chose the track at `place`: it is shown, and played when the mode says so.
    void Select(const TPlace& place);
    // Shows a file that is in no order, as "Открыть ..." does.
    void ShowFile(const std::string& path);
    // A file handed over from outside (the command line, a second start, a drop): its place in
    // the order is selected and shown when the order holds it, so that Next, Previous and
    // playing on go on from there; else it is shown on its own.
    void ShowHandedFile(const std::string& path);
    // The shown track, as a listener outside is told it; no path when none is shown.
    TTrackInfo ShownTrack() const;

    // "Проиграть": the paused track goes on where it paused; any other shown track starts anew.
    void PlayShown();
    // Enter on a track: as PlayShown, only the track playing already plays on.
    void PlaySelected();
    // A file handed in from outside plays as a selected track would, in the "При выделении" mode.
    void PlayIfOnSelection();
    // "Пауза ": pauses, or resumes a paused track.
    void Pause();
    // "Стоп": stops, back at the start.
    void Stop();
    // The media keys act only on what they can: pause only while playing, stop only what is
    // open; play/pause pauses, resumes, or plays the shown track.
    void PauseKey();
    void StopKey();
    void PlayPause();
    // "Следующая" and "Предыдущая": the neighbour is selected, shown and played.
    void PlayNext() { StepTrack(+1); }
    void PlayPrevious() { StepTrack(-1); }

    // The player's reports, handed in by its owner.
    void ModeChanged();
    // The player's open failed for `message`, after the call that began it returned: said on the
    // play line when nobody pressed a button of the window for it (playing on, the desktop's
    // controls), else thrown as std::runtime_error(message) for the owner's error box.
    void OpenFailed(const std::string& message);
    // The player went on to `path` by itself: the next place of the order plays.
    void TrackChanged(const std::string& path);
    // From outside the player's report of a track's end: the next track plays when playing on;
    // a track that stays stopped is back at its start.
    void AfterTrackEnded();

    // Tells the observers, when what they show differs from what they were told last, and the
    // player which file follows the playing one.
    void AnnounceChanges();
    // Files of the order were renamed or moved, their places kept: the playing track is named
    // by its new path (the player has its file open and plays on), then as AnnounceChanges.
    void TracksMoved();

    // TNowPlaying
    TTrackInfo CurrentTrack() const override;
    bool CanGoNext() const override;
    bool CanGoPrevious() const override;
    void PlayCurrent() override;
    void Next() override;
    void Previous() override;
    void OpenAndPlay(const std::string& path) override;
    TPlayModes Modes() const override { return sequence_.Modes(); }
    void SetShuffle(TShuffle shuffle) override;
    void SetRepeat(TRepeat repeat) override;
    void AddObserver(TNowPlayingObserver* observer) override;
    void RemoveObserver(TNowPlayingObserver* observer) override;

  private:
    TNavigationState CurrentState() const;
    // The place shown is the one that was played last (two loose files count as one).
    bool ShowsThePlayed() const;
    // What plays after (`step` +1) or before (-1) the one playing (or else shown), as on the
    // buttons or, `playing_on`, as a track ends; none at the ends.
    TPlace Neighbour(int step, bool playing_on = false) const;
    void ShowPlace(TPlace place, TShowFor purpose);
    // Selects, shows and plays the neighbour; false when there is none.
    bool StepTrack(int step, bool playing_on = false);
    // Selects and shows the neighbour, leaving a paused or stopped player so (on the neighbour),
    // as the desktop's media controls ask of Next and Previous.
    void StepKeepingMode(int step);
    // Opens the shown track unless there is none or it is out of reach (then the status says so);
    // `step` says how it was reached, as TPlaySequence::Started takes it.
    bool OpenShown(int step = 0);
    void OpenAndPlayShown(int step = 0);
    // Runs `request` as one that no button of the window made.
    template <typename Request>
    void Quietly(Request request);
    void PlayCurrentShown();
    // Names the next track of the order to the player while playing on, nothing otherwise;
    // told again only when it differs. `opening`: the shown track is about to be opened, so the
    // player's mode does not say yet whether anything will play.
    void QueueNextTrack(bool opening = false);

    TPlayer& player_;
    TPlayOrder& order_;
    TPlayView& view_;
    TPlaySequence sequence_;
    TPlace shown_;
    TPlace playing_;
    TTrackInfo playing_track_;
    bool plays_on_selection_ = false;
    bool plays_on_ = false;
    // What is asked now comes from no button of the window, and neither does an open it begins.
    bool quiet_ = false;
    bool open_quiet_ = false;
    // What the player was told follows; it forgets it once it went on to it, and so does this.
    std::string queued_next_;
    TNavigationState announced_;
    std::vector<TNowPlayingObserver*> observers_;
};

}  // namespace mp3skelno
