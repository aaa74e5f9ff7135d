#pragma once

class QPushButton;
class QWidget;

namespace mp3skelno {

// Keeps a top-level window whole on the screen it opens on: no larger than the screen's
// available area (frame included) and moved inside it. A window's design size, or a geometry
// saved on a larger screen, would otherwise reach past a small screen or a large scale factor.
// Called by each window as it is shown.
void FitToScreen(QWidget& window);

// Lets `button` shrink to its own text (and the style's margins) when its row lacks room, instead
// of the style's least width for every button, which a row of five makes wider than a small
// screen.
void ShrinkToText(QPushButton& button);

}  // namespace mp3skelno
