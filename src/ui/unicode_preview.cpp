#include "ui/unicode_preview.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "metadata/track_file.h"

namespace mp3skelno {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name without its folder; a tooltip holds the whole path.
std::string FileBaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    caption->setBuddy(rows_);
    rows_->setObjectName(QStringLiteral("UnicodeRows"));
    rows_->setRootIsDecorated(false);
    rows_->setHeaderLabels({tr("Файл"), tr("Сейчас в других программах"), tr("Будет записано")});
    rows_->setAccessibleName(tr("Файлы, теги которых будут записаны в Юникоде"));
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
    rows_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* write = buttons->addButton(tr("Записать"), QDialogButtonBox::AcceptRole);
    write->setObjectName(QStringLiteral("WriteUnicode"));
    write->setDefault(true);
    write->setEnabled(!files_.empty());
    connect(rows_, &QTreeWidget::itemChanged, this,
            [this, write] { write->setEnabled(!Chosen().empty()); });
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelUnicode"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(rows_);
    layout->addWidget(buttons);
    resize(720, 400);
}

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
