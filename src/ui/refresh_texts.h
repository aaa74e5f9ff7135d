#pragma once

#include <QString>
#include <cstddef>
#include <string>

#include "library/collection.h"

namespace mp3skelno {

// What the main window says about a refresh of the collection: the status line after it, in
// the window's language, paths decoded for display only. Plain text, for labels and boxes set to
// Qt::PlainText.
QString RefreshSummaryText(const TRefreshSummary& summary);

// The question asked before a refresh removes `count` tracks, most of those of the added folder
// `folder` (the file system's bytes).
QString LargeRemovalQuestion(const std::string& folder, std::size_t count);

// The question asked before "Удалить папку из коллекции" takes the added folder `folder` out with
// its `count` tracks.
QString RemoveFolderQuestion(const std::string& folder, std::size_t count);

}  // namespace mp3skelno
