/*
 * Draws one line of text cut to the label's present width and offers the whole text as a tooltip.
 * ShownText computes the cut afresh from the font, the mode and the contents rectangle; painting
 * and Elided both use it, so the tooltip agrees with what is drawn. The size hints keep a long
 * text from widening the layout.
 */
#include "ui/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace mp3skelno {
namespace {

// The width asked for at most: a long text gets what the layout can give, not more.
constexpr int kPreferredWidthChars = 40;

}  // namespace

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Ignored lets the layout set the width without regard to the hint, so a new text does not
    // push its neighbours.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::SetElideMode(Qt::TextElideMode mode) {
    mode_ = mode;
    update();
}

QString TElidedLabel::ShownText() const {
    // One line: a name may hold a line break, which would otherwise take the label's height.
    QString line = text();
    line.replace(QLatin1Char('\n'), QChar(0x2424));
    return fontMetrics().elidedText(line, mode_, contentsRect().width());
}

bool TElidedLabel::Elided() const {
    // A text with a line break counts as elided even when it fits, because the replaced character
    // makes the two strings differ.
    return ShownText() != text();
}

QSize TElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // With an average character of 8 px the cap is 40 * 8 = 320: a 900 px text asks for 320, a 100
    // px text for 100.
    const int width = std::min(metrics.horizontalAdvance(text()),
                               metrics.averageCharWidth() * kPreferredWidthChars);
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

// No text width is counted, so the layout may shrink the label down to its margins while the line
// keeps its height.
QSize TElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), alignment() | Qt::TextSingleLine, palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

bool TElidedLabel::event(QEvent* event) {
    // A tooltip set explicitly takes precedence and is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (Elided()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

}  // namespace mp3skelno
