#pragma once

#include <QLabel>
#include <vector>

namespace mp3skelno {

// The track panel's values as a screen reader reads them: each value label is named by the
// caption beside it ("Песня") and described by its value, so that neither is read as the title of
// the group around them. The window calls Describe whenever the values change.
class TPanelValues {
  public:
    // Names `value` by the text of `caption`, and makes `value` the caption's buddy.
    void Tie(QLabel& caption, QLabel& value);
    // Gives every value label its present text as its description.
    void Describe();

  private:
    std::vector<QLabel*> values_;
};

}  // namespace mp3skelno
