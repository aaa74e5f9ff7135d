#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collection/find_files.h"

namespace mp3skelno {

// Every file of the collection, in the order added, without repeats (paths compare as exact
// bytes). A refresh removes the files that vanished; the others keep their order.
class TCollectionList {
  public:
    const TStringList& Paths() const { return paths_; }
    std::size_t Count() const { return paths_.size(); }
    bool Contains(std::string_view path) const;
    // The place of `path` in Paths(), or -1.
    std::ptrdiff_t IndexOf(std::string_view path) const;

    // Keeps the paths whose place `keep` marks, in order; linear in the count.
    void Retain(const std::vector<bool>& keep);
    void Clear();

    // Makes room for `more` paths at once.
    void Reserve(std::size_t more);
    // Appends `path` unless the list holds it already; true when appended.
    bool Add(const std::string& path) { return !Contains(path) && Add(std::string(path)); }
    bool Add(std::string&& path);
    // Appends each path of `found` that the list does not hold yet, in order; returns how many.
    // The second form takes the paths' bytes instead of copying them.
    std::size_t AddAll(const TStringList& found);
    std::size_t AddAll(TStringList&& found);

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
