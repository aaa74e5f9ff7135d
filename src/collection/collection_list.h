#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    std::size_t FindSlot(std::string_view path, std::uint32_t hash) const;
    void Grow();

    TStringList paths_;
    // An open-addressing index over paths_, so that a lookup costs one hash and, as a rule, one
    // comparison: each slot holds 32 bits of the path's hash above its position in paths_ plus
    // one (0 marks an empty slot). Eight bytes a slot where a set of copies would cost well over
    // a hundred per path.
    std::vector<std::uint64_t> slots_;
};

// Appends to `Collection` each path of `Found` it did not hold before, in found order, and
// returns the paths appended (what the tree still has to show). Linear in the found count.
TStringList MergeIntoCollection(const TStringList& Found, TCollectionList& Collection);

}  // namespace mp3skelno
