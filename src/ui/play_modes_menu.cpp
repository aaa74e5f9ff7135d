/*
 * Adds the shuffle, repeat and stop-after items to a menu and keeps their checks equal to the play
 * control's modes. A click goes to the control and writes no state of its own here. The checks are
 * set back from the control's state by Follow, which runs once at the end of construction and then
 * on each report of the control. An item's position in its submenu is also the number of its enum
 * value, in both directions.
 */
#include "ui/play_modes_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

namespace mp3skelno {
namespace {

// The texts are the main window's, whose menu holds the items.
QString Text(const char* text) {
    // The context has to be the one given to QT_TRANSLATE_NOOP below: with another, Qt finds no
    // translation and returns the source text.
    return QCoreApplication::translate("mp3skelno::TMainForm", text);
}

}  // namespace

TPlayModesMenu::TPlayModesMenu(QMenu& menu, TPlayControl& control) : control_(control) {
    // An exclusive submenu of three, each item setting its value in the sequence.
    const auto add_choice = [&](const char* title, const char* name, const char* const(&texts)[3],
                                const char* const(&names)[3], QAction*(&actions)[3], auto set) {
        QMenu* submenu = menu.addMenu(Text(title));
        submenu->setObjectName(QLatin1String(name));
        // A QActionGroup is exclusive by default, so checking one item unchecks the other two. The
        // submenu owns it.
        auto* group = new QActionGroup(submenu);
        for (int i = 0; i < 3; ++i) {
            QAction* action = submenu->addAction(Text(texts[i]));
            action->setObjectName(QLatin1String(names[i]));
            action->setCheckable(true);
            group->addAction(action);
            actions[i] = action;
            // Triggered only by the user: the checks set to follow the modes set nothing.
            connect(action, &QAction::triggered, this, [this, set, i] { set(control_, i); });
        }
    };
    // The order is that of TShuffle: a click on the third item passes i = 2, which is cast to the
    // enum, and Follow uses the same number as the index.
    static constexpr const char* kShuffleTexts[] = {
        QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "&Выкл"),
        QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "&Треки"),
        QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "&Альбомы")};
    static constexpr const char* kShuffleNames[] = {"ShuffleOff", "ShuffleTracks", "ShuffleAlbums"};
    static constexpr const char* kRepeatTexts[] = {
        QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "&Выкл"),
        QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "&Трек"),
        QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "&Группа")};
    static constexpr const char* kRepeatNames[] = {"RepeatOff", "RepeatTrack", "RepeatGroup"};
    add_choice(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "Пере&мешать"), "ShuffleMenu",
               kShuffleTexts, kShuffleNames, shuffle_,
               [](TPlayControl& control, int i) { control.SetShuffle(static_cast<TShuffle>(i)); });
    add_choice(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "По&втор"), "RepeatMenu", kRepeatTexts,
               kRepeatNames, repeat_,
               [](TPlayControl& control, int i) { control.SetRepeat(static_cast<TRepeat>(i)); });
    stop_after_ = menu.addAction(
        Text(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "Остановить после тек&ущего")));
    stop_after_->setObjectName(QStringLiteral("StopAfterItem"));
    stop_after_->setCheckable(true);
    connect(stop_after_, &QAction::triggered, this, [this](bool checked) {
        // The flag goes to the sequence itself, so the control's observers are told by a call of
        // their own.
        control_.Sequence().SetStopAfter(checked);
        control_.AnnounceChanges();
    });
    control_.AddObserver(this);
    // Shows the modes already set, without waiting for a report.
    Follow();
}

TPlayModesMenu::~TPlayModesMenu() {
    control_.RemoveObserver(this);
}

void TPlayModesMenu::NowPlayingChanged() {
    Follow();
}

void TPlayModesMenu::Follow() {
    const TPlayModes& modes = control_.State().modes;
    shuffle_[static_cast<int>(modes.shuffle)]->setChecked(true);
    repeat_[static_cast<int>(modes.repeat)]->setChecked(true);
    stop_after_->setChecked(modes.stop_after);
}

}  // namespace mp3skelno
