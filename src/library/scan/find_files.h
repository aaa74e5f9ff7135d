#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/string_list.h"

namespace mp3skelno {

// Called with the list's new count after each path appended; the window uses it to count up live.
using FindProgress = std::function<void(std::size_t count)>;

// Appends to `List` the full path of every regular file below `Directory` whose name matches
// `Mask`, depth-first in the file system's order, entering each subdirectory where it is met
// when `Recurse` is set. Links to directories are followed, but no directory is entered twice in
// one walk; directories that cannot be read add nothing. Never throws for file-system reasons.
// When `unread` is given, each directory that could not be opened or read to its end for any
// reason but being gone (no permission, an I/O error, a share that went away) is appended to it,
// as its path and a '/': files below it may exist that were not listed. When `stop` is given and
// becomes set, the walk ends at the next entry it looks at, keeping what it found before.
void FindFiles(const std::string& Directory, std::string_view Mask, TStringList& List, bool Recurse,
               const FindProgress& progress = {}, TStringList* unread = nullptr,
               const std::atomic<bool>* stop = nullptr);

// The most paths the walk holds back before handing them on in batches (FindFilesInBatches).
inline constexpr std::size_t kFoundBatch = 256;

// Called with the next paths found, in found order; it may take the strings, and the batch is
// emptied after.
using FoundBatch = std::function<void(TStringList& batch)>;

// FindFiles handing over what it finds as it goes, so that the files can be read while the walk
// goes on: a batch when kFoundBatch paths are found, and at the end of a directory once the paths
// held have waited a few milliseconds (a slow share's folder is not held back waiting for the
// next), and at the walk's end. The batches joined are
// FindFiles' list, and the unread directories are reported as FindFiles reports them; `stop` as
// FindFiles'.
void FindFilesInBatches(const std::string& Directory, std::string_view Mask, bool Recurse,
                        const FoundBatch& batch, TStringList* unread = nullptr,
                        const std::atomic<bool>* stop = nullptr);

// An ASCII capital as its small letter, every other byte as it is: how names compare without
// regard to case, in masks and in the dialog's sorted directory list alike.
char FoldAsciiCase(char c);

// File-mask match over the whole name: '*' any run (dots included, also none), '?' any one byte,
// ASCII letters without regard to case, every other byte exactly.
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace mp3skelno
