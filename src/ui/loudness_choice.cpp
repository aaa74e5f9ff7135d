/*
 * Ties three menu actions to the player's loudness mode by position: the action at index i stands
 * for kLoudnessChoices[i], so both arrays must keep the same order. Choose goes from action to
 * mode, Set from mode to action.
 */
#include "ui/loudness_choice.h"

#include <QAction>
#include <QActionGroup>
#include <cstddef>
#include <iterator>

namespace mp3skelno {
namespace {

// The menu's choices, in the order they stand.
constexpr TLoudnessMode kLoudnessChoices[] = {TLoudnessMode::Off, TLoudnessMode::Track,
                                              TLoudnessMode::Album};

}  // namespace

TLoudnessChoice::TLoudnessChoice(QAction& off, QAction& track, QAction& album, TMediaPlayer& player,
                                 QObject* parent)
    : QObject(parent), actions_{&off, &track, &album}, player_(player) {
    auto* group = new QActionGroup(this);
    for (QAction* choice : actions_) {
        group->addAction(choice);
    }
    connect(group, &QActionGroup::triggered, this, &TLoudnessChoice::Choose);
}

void TLoudnessChoice::Choose(const QAction* chosen) {
    for (std::size_t i = 0; i < std::size(actions_); ++i) {
        if (actions_[i] == chosen) {
            player_.SetLoudnessMode(kLoudnessChoices[i]);
        }
    }
}

void TLoudnessChoice::Set(TLoudnessMode mode) {
    for (std::size_t i = 0; i < std::size(actions_); ++i) {
        if (kLoudnessChoices[i] == mode) {
            actions_[i]->setChecked(true);
        }
    }
    // The group's triggered signal follows activation, not setChecked, so checking an action above
    // does not reach Choose and the player must be told here.
    player_.SetLoudnessMode(mode);
}

}  // namespace mp3skelno
