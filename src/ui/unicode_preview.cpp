/*
 * Finds the files whose tag texts would change when written in Unicode, and lets the user choose
 * among them in a dialog. UnicodeFiles reads the tags and keeps each file that has texts to
 * convert, together with its conversion. The dialog takes that list and shows one checkable row
 * per file, and Chosen turns the rows still checked into tag edits. Row and file are matched by
 * position alone, so the rows must stay in the order of files_.
 */
#include "ui/unicode_preview.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "metadata/track_file.h"
#include "ui/preview_dialog.h"

namespace mp3skelno {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name without its folder; a tooltip holds the whole path.
std::string FileBaseName(const std::string& path) {
    // "/music/a.mp3" gives "a.mp3"; a path with no slash comes back whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// `pages` runs parallel to `paths` and is indexed unchecked, so it needs an entry for each path. A
// file that does not open or reads with an error is left out without a word, but still counts as
// progress.
std::vector<TUnicodeFile> UnicodeFiles(const std::vector<std::string>& paths,
                                       const std::vector<std::optional<TCodePage>>& pages,
                                       const TTagEditProgress& progress) {
    std::vector<TUnicodeFile> files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const TTrackFile file = ReadTrackFile(paths[i], TTrackParts::kTags);
        if (file.Status == TFileHandle::OpenStatus::kOpen &&
            file.Error.What == TFileError::Kind::kNone) {
            TUnicodeConversion conversion = UnicodeConversion(file, pages[i]);
            if (!conversion.Texts.empty()) {
                files.push_back({paths[i], std::move(conversion)});
            }
        }
        // Called after the file is handled, with the number done: 1, 2, 3 for three files. False
        // ends the loop, and what was found so far, this file included, is still returned.
        if (progress && !progress(i + 1)) {
            break;
        }
    }
    return files;
}

TUnicodePreview::TUnicodePreview(std::vector<TUnicodeFile> files, QWidget* parent)
    : QDialog(parent), files_(std::move(files)), rows_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("UnicodePreview"));
    setWindowTitle(tr("Записать теги в Юникоде"));
    auto* caption = new QLabel(
        files_.empty() ? tr("Теги этих файлов уже записаны в Юникоде.")
                       : tr("Эти тексты будут записаны в Юникоде. Другие программы и плееры сейчас "
                            "показывают их так, как в среднем столбце. Снимите отметку с файлов, "
                            "которые менять не нужно."),
        this);
    caption->setWordWrap(true);
    QPushButton* write =
        LayOutPreview(*this, *caption, *rows_,
                      {QStringLiteral("UnicodeRows"),
                       QStringLiteral("WriteUnicode"),
                       QStringLiteral("CancelUnicode"),
                       {tr("Файл"), tr("Сейчас в других программах"), tr("Будет записано")},
                       tr("Файлы, теги которых будут записаны в Юникоде"),
                       tr("Записать"),
                       tr("Отмена"),
                       {720, 400}});
    // Both columns join their texts in the same order, so the second part of one answers to the
    // second part of the other.
    for (const TUnicodeFile& file : files_) {
        QStringList shown;
        QStringList texts;
        for (const TUnicodeText& text : file.Conversion.Texts) {
            shown << FromUtf8(text.Shown);
            texts << FromUtf8(text.Text);
        }
        // Items show plain text: a tag's markup stays text.
        auto* item = new QTreeWidgetItem(
            rows_, {QFile::decodeName(QByteArray::fromStdString(FileBaseName(file.Path))),
                    shown.join(QStringLiteral(" — ")), texts.join(QStringLiteral(" — "))});
        item->setToolTip(0, QFile::decodeName(QByteArray::fromStdString(file.Path)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    write->setEnabled(!files_.empty());
    // Connected only after the rows are filled: setting a check mark emits itemChanged too, and
    // Chosen would then look up rows not yet made.
    connect(rows_, &QTreeWidget::itemChanged, this,
            [this, write] { write->setEnabled(!Chosen().empty()); });
}

// The edits carry the conversion's Changes, not the texts shown in the rows.
std::vector<TTagEdit> TUnicodePreview::Chosen() const {
    std::vector<TTagEdit> edits;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (rows_->topLevelItem(static_cast<int>(i))->checkState(0) == Qt::Checked) {
            edits.push_back({files_[i].Path, files_[i].Conversion.Changes});
        }
    }
    return edits;
}

}  // namespace mp3skelno
