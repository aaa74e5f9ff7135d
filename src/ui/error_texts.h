#pragma once

#include <QString>
#include <exception>
#include <string>

#include "library/playlist/playlist_file.h"
#include "library/store/collection_store.h"
#include "metadata/file_handle.h"
#include "metadata/tag_journal.h"
#include "metadata/tag_writer.h"

namespace mp3skelno {

// What the window says of an error, in its language: the core reports kinds with their data (a
// path, the system's or SQLite's own reason), and this is the one place that words them, for
// the error box and the status line alike. Plain text, for labels and boxes set to
// Qt::PlainText; paths decoded for display only.

QString FileErrorText(const TFileError& error);
QString CollectionErrorText(const ECollectionStore& error);
// A damaged collection file, moved aside when it was opened; the collection starts empty.
QString MovedAsideText(const std::string& path, const std::string& moved_to);
// Why a tag write left its file as it was, the system's reason after it where it gave one.
QString TagRefusalText(const TTagWriteResult& result);
// What the start did with a tag write an interruption cut.
QString JournalRecoveryText(const TJournalRecovery& recovery);
// Why a playlist file could not be read or written, naming it.
QString PlaylistErrorText(const TPlaylistError& error);
// The core's errors worded as above; any other (the player's, the system's) by its own message.
QString ErrorText(const std::exception& error);

}  // namespace mp3skelno
