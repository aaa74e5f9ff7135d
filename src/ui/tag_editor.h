#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "ui/tag_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mp3skelno {

// "Изменить теги...": the fields of a node's tracks (TTagForm), each a line of plain text named
// by its caption for a screen reader. A field whose values differ shows "(разные)" in grey until
// the user types into it; the line below says how many files "Сохранить" would change, and the
// button waits until one would. The dialog only gathers the edits: the window writes them.
class TTagEditor : public QDialog {
    Q_OBJECT

  public:
    explicit TTagEditor(std::vector<TTagFormTrack> tracks, QWidget* parent = nullptr);

    const TTagForm& Form() const { return form_; }
    // The text field of `field` (the genre's is its combo box's line).
    QLineEdit& Field(TTagField field) { return *edits_[static_cast<std::size_t>(field)]; }
    QComboBox& Genre() { return *genre_; }

  private:
    void Edited(TTagField field, const QString& text);
    void ShowCount();

    TTagForm form_;
    std::array<QLineEdit*, kTagFormFields> edits_{};
    QComboBox* genre_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace mp3skelno
