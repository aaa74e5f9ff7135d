#include "ui/screen_fit.h"

#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

namespace mp3skelno {

void FitToScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    // The frame's parts beside the window's own area; none known before the first show.
    const int frame_width = frame.width() - inner.width();
    const int frame_height = frame.height() - inner.height();
    const QSize fitted(std::min(inner.width(), area.width() - frame_width),
                       std::min(inner.height(), area.height() - frame_height));
    if (fitted != inner.size()) {
        window.resize(fitted.expandedTo(window.minimumSize()));
    }
    const QSize outer = window.size() + QSize(frame_width, frame_height);
    const int x =
        std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y =
        std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (x != frame.x() || y != frame.y()) {
        window.move(x, y);  // move() places the frame
    }
}

void ShrinkToText(QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    // What the style adds around the text, without its floor for a button's width.
    const int margin =
        2 * (button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button) +
             button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button));
    button.setMinimumWidth(text.width() + margin);
}

}  // namespace mp3skelno
