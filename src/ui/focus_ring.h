#pragma once

#include <QPointer>
#include <QWidget>

namespace mp3skelno {

// A ring around whichever control inside `area` has the keyboard focus, drawn in the area's text
// colour: the style's own focus hint is a thin line in the highlight colour, which all but
// vanishes on the yellow track panel. The ring takes no clicks and no focus; it follows its
// control as the layout moves it.
class TFocusRing : public QWidget {
    Q_OBJECT

  public:
    explicit TFocusRing(QWidget& area);

    // The control the ring is drawn around, or null while the focus is outside the area.
    QWidget* Target() const { return target_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FocusChanged(QWidget* now);
    void Follow();

    QWidget& area_;
    QPointer<QWidget> target_;
};

}  // namespace mp3skelno
