#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "library/tag_edits.h"
#include "metadata/unicode_tags.h"

class QTreeWidget;

namespace mp3skelno {

// One file a conversion to Unicode would change.
struct TUnicodeFile {
    std::string Path;
    TUnicodeConversion Conversion;
};

// The conversions of the files at `paths`, each read once, its texts in the code page chosen
// for its folder (`pages`, by path; none: judged); files already Unicode are left out. Never
// throws for a file's sake: one that cannot be read is left out too.
std::vector<TUnicodeFile> UnicodeFiles(const std::vector<std::string>& paths,
                                       const std::vector<std::optional<TCodePage>>& pages,
                                       const TTagEditProgress& progress = {});

// "Записать теги в Юникоде": per file, its old texts as a player that knows no code page shows
// them next to the texts that will be written, each file with a box to untick.
class TUnicodePreview : public QDialog {
    Q_OBJECT

  public:
    TUnicodePreview(std::vector<TUnicodeFile> files, QWidget* parent = nullptr);

    // The rows shown, for tests: one per file, its box in the first column.
    QTreeWidget& Rows() { return *rows_; }
    // The change sets of the files left ticked.
    std::vector<TTagEdit> Chosen() const;

  private:
    std::vector<TUnicodeFile> files_;
    QTreeWidget* rows_;
};

}  // namespace mp3skelno
