#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "library/collection.h"
#include "library/model/collection_tree.h"
#include "library/scan/find_files.h"

namespace mp3skelno {

// The collection of one directory as the add-music dialog builds it, printed by
// `mp3skelno-info --tree` so that the grouping can be scripted and benchmarked from outside.

// Empty when `path` is a directory that can be read, else the reason, for the user:
// Cannot read directory "PATH". REASON
std::string DirectoryError(const std::string& path);

// Every MP3 file below `directory`, in FindFiles order.
TStringList FindMp3Files(const std::string& directory);

// Searches `directory` for MP3 files and adds them to `collection`, as "Начать поиск" then
// "Добавить найденое " do.
void FillTreeFromDirectory(const std::string& directory, TCollection& collection);

// Where a printed tree goes, block by block.
using TTextSink = std::function<void(std::string_view)>;

// One node a line below the invisible top, two spaces of indent per level; control characters
// (which could move a terminal's cursor or break a line) show as U+FFFD. The children of each
// node in the order they were found, or `sorted` in the window's order (TTreeOrder). Only what
// the query `filter` keeps (TTreeFilter), all of it for an empty one. Written to `sink` in
// blocks of about 64 KiB, so that the text of a large tree is never held whole.
void WriteTreeText(const TCollectionTree& tree, bool sorted, std::string_view filter,
                   const TTextSink& sink);

// The two roots as a JSON array of nested objects {"text": ..., "children": [...]}, track nodes
// with their "path" too, and "unavailable": true when their file was out of reach at the last
// refresh; one line, ending with a newline. With `plays` (a stored collection's tree), track
// nodes say what was played of their file and when it came: "plays" (a number), "last_played"
// and "added" (ISO 8601 in UTC, null when not known). Ordered, filtered and written as
// WriteTreeText.
void WriteTreeJson(const TCollectionTree& tree, bool sorted, std::string_view filter,
                   const TTextSink& sink, bool plays = false);

// The same, as one string (the JSON without its newline).
std::string FormatTreeText(const TCollectionTree& tree, bool sorted = false,
                           std::string_view filter = {});
std::string FormatTreeJson(const TCollectionTree& tree, bool sorted = false,
                           std::string_view filter = {}, bool plays = false);

}  // namespace mp3skelno
