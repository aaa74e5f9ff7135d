#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "metadata/code_page.h"
#include "metadata/file_path.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// The code pages the user chose for the texts without a stated encoding of the files right in a
// folder, and a page chosen for a whole run (the tool's --encoding), which goes before them.
class TFolderPages {
  public:
    // The page for the file at `path`; none: its texts are judged.
    std::optional<TCodePage> PageOf(std::string_view path) const;
    std::optional<TCodePage> FolderPage(std::string_view folder) const;

    void Set(const std::string& folder, std::optional<TCodePage> page);
    void SetForRun(std::optional<TCodePage> page) { run_ = page; }

  private:
    std::map<std::string, TCodePage, std::less<>> folders_;
    std::optional<TCodePage> run_;
};

// Gives the files judged without confidence the page the confident ones of their folder were
// judged to be in: those of the same album first (the album's bytes as the tag holds them, so
// that a wrong reading does not part them), else the folder's most common page. A two-letter
// title follows its album. `records` may hold nulls (files gone).
void SettleUnsureCodePages(std::span<std::unique_ptr<TTrackRecord>> records);

}  // namespace mp3skelno
