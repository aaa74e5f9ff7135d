#include "ui/accessible_names.h"

namespace mp3skelno {

void TPanelValues::Tie(QLabel& caption, QLabel& value) {
    value.setAccessibleName(caption.text().trimmed());
    // The caption's own relation to the value, which a screen reader follows from either side.
    caption.setBuddy(&value);
    values_.push_back(&value);
}

void TPanelValues::Describe() {
    for (QLabel* value : values_) {
        if (value->accessibleDescription() != value->text()) {
            value->setAccessibleDescription(value->text());
        }
    }
}

}  // namespace mp3skelno
