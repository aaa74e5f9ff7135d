#pragma once

#include <exception>
#include <string>

#include "library/playlist/playlist_file.h"
#include "library/store/collection_store.h"
#include "metadata/file_handle.h"
#include "metadata/tag_journal.h"
#include "metadata/tag_writer.h"

namespace mp3skelno {

// What the tool says of the errors the core reports as kinds: English, one sentence or two, the
// path quoted and the system's or SQLite's own reason after it. Scripts read these lines.

// Cannot open file "PATH". REASON / Cannot read file "PATH". REASON / Stream read error
std::string EnglishFileError(const TFileError& error);
// The collection file's failure, e.g. The collection "PATH" is open in another window.
std::string EnglishCollectionError(const ECollectionStore& error);
// A damaged collection file moved aside when it was opened.
std::string EnglishMovedAside(const std::string& path, const std::string& moved_to);
// Why a tag write left its file as it was, e.g. It was changed since it was read.
std::string EnglishTagRefusal(const TTagWriteResult& result);
// What the start did with a write an interruption cut, e.g. The tags of "PATH" are put back.
std::string EnglishJournalRecovery(const TJournalRecovery& recovery);
// Why a playlist file was not read or written, e.g. The playlist "PATH" is refused: it is not text.
std::string EnglishPlaylistError(const TPlaylistError& error);
// Any error that ends a command: the core's kinds worded as above, anything else by its what().
std::string EnglishError(const std::exception& error);

}  // namespace mp3skelno
