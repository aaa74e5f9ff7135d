#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "collection/find_files.h"

namespace mp3skelno {

// Every file added to the collection in this run, in the order added, without repeats (paths
// compare as exact bytes). Lives for the run; nothing is ever removed.
class TCollectionList {
public:
    const TStringList& Paths() const { return paths_; }
    std::size_t Count() const { return paths_.size(); }
    bool Contains(std::string_view path) const;

    // Appends `path` unless the list holds it already; true when appended.
    bool Add(const std::string& path);

private:
    TStringList paths_;
    std::unordered_set<std::string> known_;
};

// Appends to `Collection` each path of `Found` it did not hold before, in found order, and
// returns the paths appended (what the tree still has to show). Linear in the found count.
TStringList MergeIntoCollection(const TStringList& Found, TCollectionList& Collection);

}  // namespace mp3skelno
