#pragma once

#include <QLabel>

namespace mp3skelno {

// A label for one line of file or tag text that may be far longer than the window: it draws the
// text cut to the width it has (in the middle for paths, whose both ends matter; else at the
// end), with the whole text in its tooltip, and never asks the window for more room because of
// its text. text() and what a screen reader reads stay whole. Plain text only.
class TElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    Qt::TextElideMode ElideMode() const { return mode_; }
    void SetElideMode(Qt::TextElideMode mode);
    // Whether the text is drawn cut at the present width.
    bool Elided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QString ShownText() const;

    Qt::TextElideMode mode_ = Qt::ElideRight;
};

}  // namespace mp3skelno
