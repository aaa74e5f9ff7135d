#include "ui/position_display.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <algorithm>
#include <cstdint>

#include "ui/application.h"

namespace mp3skelno {
namespace {

constexpr int kPositionIntervalMs = 250;  // the position shown moves on at this pace

class JumpToClickStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) {
            return Qt::LeftButton;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// "m:ss", whole seconds, as the track length is shown.
QString TimeText(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void JumpOnClick(QSlider& slider) {
    auto* jump_style = new JumpToClickStyle;
    jump_style->setParent(&slider);
    slider.setStyle(jump_style);
}

TPositionDisplay::TPositionDisplay(QSlider& slider, QLabel& text, TMediaPlayer& player,
                                   QObject* parent)
    : QObject(parent), slider_(slider), text_(text), player_(player) {
    JumpOnClick(slider_);
    connect(&slider_, &QSlider::actionTriggered, this, &TPositionDisplay::SeekFromSlider);
    connect(&slider_, &QSlider::sliderReleased, this,
            [this] { RunAction([this] { player_.Seek(slider_.value()); }); });
    connect(&timer_, &QTimer::timeout, this, &TPositionDisplay::Update);
    timer_.setInterval(kPositionIntervalMs);
}

void TPositionDisplay::SeekFromSlider(int action) {
    // A drag seeks once, when the handle is let go.
    if (action == QAbstractSlider::SliderMove && slider_.isSliderDown()) {
        return;
    }
    RunAction([this] { player_.Seek(slider_.sliderPosition()); });
}

void TPositionDisplay::FollowMode(TMediaPlayer::TMPModes mode) {
    if (mode == TMediaPlayer::TMPModes::Playing) {
        timer_.start();
    } else {
        timer_.stop();
    }
    Update();
}

void TPositionDisplay::Update() {
    const std::int64_t duration = player_.GetDurationMs();
    const std::int64_t position = std::min(player_.GetPositionMs(), duration);
    if (!slider_.isSliderDown()) {
        // While playing, the handle moves in whole seconds: less than a pixel a second on any
        // usual width, and a screen reader hears the value change at most once a second rather
        // than at every tick. A seek or a pause puts it where the player is.
        const bool playing = player_.GetMode() == TMediaPlayer::TMPModes::Playing;
        slider_.setRange(0, static_cast<int>(duration));
        slider_.setValue(static_cast<int>(playing ? position - position % 1000 : position));
    }
    text_.setText(TimeText(position) + QStringLiteral(" / ") + TimeText(duration));
    const QString spoken = QCoreApplication::translate("mp3skelno::TMainForm", "%1 из %2")
                               .arg(TimeText(position), TimeText(duration));
    if (slider_.accessibleDescription() != spoken) {
        slider_.setAccessibleDescription(spoken);
    }
}

}  // namespace mp3skelno
