#include "ui/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace mp3skelno {
namespace {

// Wide enough to be seen at a glance (two pixels, as accessibility guidelines ask of a focus
// indicator), with a pixel of the control's own margin left clear inside it.
constexpr int kRingWidth = 2;
constexpr int kRingGap = 1;

}  // namespace

TFocusRing::TFocusRing(QWidget& area) : QWidget(&area), area_(area) {
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    area_.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void TFocusRing::FocusChanged(QWidget* now) {
    if (target_ != nullptr) {
        target_->removeEventFilter(this);
    }
    target_ = now != nullptr && area_.isAncestorOf(now) ? now : nullptr;
    if (target_ != nullptr) {
        target_->installEventFilter(this);
    }
    Follow();
}

void TFocusRing::Follow() {
    if (target_ == nullptr || !target_->isVisible()) {
        hide();
        return;
    }
    const int reach = kRingWidth + kRingGap;
    const QRect around = QRect(target_->mapTo(&area_, QPoint(0, 0)), target_->size())
                             .adjusted(-reach, -reach, reach, reach);
    setGeometry(around & area_.rect());
    raise();
    show();
    update();
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            // The area's layout moves the control without the control being told of it.
            if (watched == target_ || watched == &area_) {
                Follow();
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(area_.palette().color(QPalette::WindowText), kRingWidth);
    painter.setPen(pen);
    const qreal inset = kRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
}

}  // namespace mp3skelno
