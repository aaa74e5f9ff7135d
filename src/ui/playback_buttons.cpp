/*
 * Shows the play control's state in the main window: which buttons are enabled, which file the
 * tree marks as playing, and the line of text about it. The state is read again on every report,
 * and nothing of it is kept here. Construction sets the buttons alone; the mark and the text come
 * with the first report.
 */
#include "ui/playback_buttons.h"

#include <QCoreApplication>

#include "ui/collection_tree_model.h"
#include "ui_main_form.h"

namespace mp3skelno {

TPlaybackButtons::TPlaybackButtons(Ui::TMainForm& ui, TCollectionTreeModel& model,
                                   TPlayControl& control)
    : ui_(ui), model_(model), control_(control) {
    control_.AddObserver(this);
    UpdateButtons();
}

TPlaybackButtons::~TPlaybackButtons() {
    control_.RemoveObserver(this);
}

void TPlaybackButtons::UpdateButtons() {
    const TNavigationState& state = control_.State();
    // While selecting a track plays it, these three buttons stay disabled whatever is playing.
    const bool on_request = !state.plays_on_selection;
    ui_.BitBtn1->setEnabled(on_request);
    ui_.Pause->setEnabled(on_request && state.active);
    ui_.Stop->setEnabled(on_request && state.active);
    ui_.PositionSlider->setEnabled(state.open);
    ui_.NextTrack->setEnabled(state.can_go_next);
    ui_.PreviousTrack->setEnabled(state.can_go_previous);
}

void TPlaybackButtons::NowPlayingChanged() {
    UpdateButtons();
    // The track playing, or paused, stays marked when another is selected.
    const TNavigationState& state = control_.State();
    // Stands in when nothing is active: its empty path goes to the model as the playing file, and
    // the text below stays empty, which clears the label. Both choices are const objects, so the
    // reference copies nothing.
    const TTrackInfo none;
    const TTrackInfo& playing = state.active ? state.current : none;
    model_.SetPlayingFile(playing.path);
    QString text;
    if (!playing.path.empty()) {
        // The window's texts.
        text = playing.artist.empty()
                   ? QCoreApplication::translate("mp3skelno::TMainForm", "Сейчас играет: %1")
                         .arg(QString::fromStdString(playing.title))
                   // The title and the performer in one pass: a title may hold "%2" itself.
                   : QCoreApplication::translate("mp3skelno::TMainForm", "Сейчас играет: %1 — %2")
                         .arg(QString::fromStdString(playing.title),
                              QString::fromStdString(playing.artist));
    }
    ui_.NowPlayingText->setText(text);
}

}  // namespace mp3skelno
