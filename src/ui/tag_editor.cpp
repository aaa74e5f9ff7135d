/*
 * Builds the tag dialog from a table of rows and passes what the user types to a TTagForm, which
 * works out what would change. Each keystroke or genre pick goes through Edited into the form, and
 * ShowCount then reads the form again to set the line below the fields and the save button.
 * Filling the lines at the start is not an edit, since textEdited is sent for the user's changes
 * and not for setText. Both buttons only close the dialog; the edits stay in the form for the
 * caller to read through Form.
 */
#include "ui/tag_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "metadata/genre.h"

namespace mp3skelno {
namespace {

// The length is passed, so the text is not cut at a zero byte. Bytes that are not valid UTF-8 are
// replaced in the line only; the form keeps the original value.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The caption is translated when the row is built, and its context must match the class's tr().
// The name becomes the widget's object name and stays the same in every language.
struct TFieldRow {
    TTagField field;
    const char* caption;
    const char* name;
};

// The order here is the order on screen, while the place in edits_ comes from the field. A field
// without a row would leave a null pointer there, which Field dereferences.
constexpr TFieldRow kRows[] = {
    {TTagField::kTitle, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Название"), "TitleEdit"},
    {TTagField::kArtist, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Исполнитель"), "ArtistEdit"},
    {TTagField::kAlbum, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Альбом"), "AlbumEdit"},
    {TTagField::kAlbumArtist, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Исполнитель альбома"),
     "AlbumArtistEdit"},
    {TTagField::kYear, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Год"), "YearEdit"},
    {TTagField::kTrack, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Номер"), "TrackEdit"},
    {TTagField::kDisc, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Диск"), "DiscEdit"},
    {TTagField::kGenre, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Жанр"), "GenreEdit"},
    {TTagField::kComment, QT_TRANSLATE_NOOP("mp3skelno::TTagEditor", "Комментарий"), "CommentEdit"},
};

}  // namespace

// The form is built first because the rows read their texts and differences from it.
TTagEditor::TTagEditor(std::vector<TTagFormTrack> tracks, QWidget* parent)
    : QDialog(parent), form_(std::move(tracks)) {
    setObjectName(QStringLiteral("TagEditor"));
    setWindowTitle(tr("Изменить теги"));
    auto* fields = new QFormLayout;
    for (const TFieldRow& row : kRows) {
        const std::size_t at = static_cast<std::size_t>(row.field);
        QWidget* widget = nullptr;
        QLineEdit* edit = nullptr;
        if (row.field == TTagField::kGenre) {
            // The user's own genre is as good as a listed one.
            genre_ = new QComboBox(this);
            genre_->setEditable(true);
            // Without this, Enter on a typed genre would add it to the list.
            genre_->setInsertPolicy(QComboBox::NoInsert);
            genre_->setObjectName(QLatin1String(row.name));
            QStringList genres;
            // Numbers without a name are skipped. After the sort a position in the list is no
            // longer the genre's number, so only the text is used from here on.
            for (int number = 0; number < kNoGenre; ++number) {
                if (const std::string_view name = GenreName(number); !name.empty()) {
                    genres << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
                }
            }
            genres.sort(Qt::CaseInsensitive);
            genre_->addItems(genres);
            // Adding items to an empty combo box makes the first one current; -1 takes that back,
            // so that no listed genre counts as chosen.
            genre_->setCurrentIndex(-1);
            edit = genre_->lineEdit();
            // A pick from the list sets the line from code and sends no textEdited, so it needs
            // its own connection. Typing is covered by the one shared with the other fields.
            connect(genre_, &QComboBox::textActivated, this,
                    [this, field = row.field](const QString& text) { Edited(field, text); });
            widget = genre_;
        } else {
            edit = new QLineEdit(this);
            edit->setObjectName(QLatin1String(row.name));
            widget = edit;
        }
        edits_[at] = edit;
        const QString caption = tr(row.caption);
        auto* label = new QLabel(caption + QLatin1Char(':'), this);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(widget);
        widget->setAccessibleName(caption);
        edit->setText(FromUtf8(form_.Shown(row.field)));
        if (form_.Differs(row.field)) {
            // Grey, and gone at the first key: an empty field the user left is then one to clear.
            edit->setPlaceholderText(tr("(разные)"));
            widget->setAccessibleDescription(tr("(разные)"));
        }
        connect(edit, &QLineEdit::textEdited, this,
                [this, field = row.field](const QString& text) { Edited(field, text); });
        fields->addRow(label, widget);
    }
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("TagChangeCount"));
    count_->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(tr("Сохранить"), QDialogButtonBox::AcceptRole);
    save_->setObjectName(QStringLiteral("SaveTags"));
    save_->setDefault(true);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelTags"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(count_);
    layout->addWidget(buttons);
    // Needs count_ and save_ to exist. Nothing is edited yet, so the dialog opens with the button
    // disabled.
    ShowCount();
    resize(480, sizeHint().height());
}

void TTagEditor::Edited(TTagField field, const QString& text) {
    form_.Edit(field, text.toStdString());
    Field(field).setPlaceholderText({});
    ShowCount();
}

// Typing the old common value back brings the count to 0 and disables the button again.
void TTagEditor::ShowCount() {
    const std::size_t files = form_.FilesToChange();
    // Checked before the count because FilesToChange ignores whether a text is acceptable: "3/x"
    // as a track number counts files too, and must show the hint and keep the button off.
    if (!form_.Acceptable()) {
        count_->setText(tr("Номер и диск пишутся числом или как \"3/12\"."));
    } else if (files == 0) {
        count_->setText(tr("Ни один файл не изменится."));
    } else {
        count_->setText(tr("Будет изменено файлов: %1 из %2").arg(files).arg(form_.Tracks()));
    }
    save_->setEnabled(files > 0 && form_.Acceptable());
}

}  // namespace mp3skelno
