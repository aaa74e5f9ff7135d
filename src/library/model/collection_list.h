#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/string_list.h"
#include "library/model/track_entry.h"
#include "metadata/file_handle.h"

namespace mp3skelno {

// Every file of the collection, in the order added, without repeats (paths compare as exact
// bytes), each a row with what the collection keeps of it: its path alone until it is read, then
// the entry that its track nodes share, so a path is kept once, and its folder once for all its
// files (the list's folder table); the stamp of that read; its key in the store. A refresh removes
// the files that vanished; the others keep their order.
class TCollectionList {
  public:
    TCollectionList() = default;
    // A copy shares the entries, and with them their folders; its own table is made when it
    // takes a path.
    TCollectionList(const TCollectionList& other) : files_(other.files_), slots_(other.slots_) {}
    TCollectionList& operator=(const TCollectionList& other) {
        files_ = other.files_;
        slots_ = other.slots_;
        return *this;
    }
    TCollectionList(TCollectionList&&) noexcept = default;
    TCollectionList& operator=(TCollectionList&&) noexcept = default;

    std::size_t Count() const { return files_.size(); }
    // The path, made: a loop over many appends them to one buffer through At(index).
    std::string PathAt(std::size_t index) const { return files_[index].Track.Path(); }
    const TTrackEntry& At(std::size_t index) const { return files_[index].Track; }
    // The file as its last read found it; Size -1 until read, and for a file gone when read
    // (it has no track nodes).
    const TFileStamp& StampAt(std::size_t index) const { return files_[index].Stamp; }
    // What names the file in the store; -1 until it is stored.
    std::int64_t KeyAt(std::size_t index) const { return files_[index].Key; }
    // Every path, in order: a copy.
    TStringList Paths() const;
    bool Contains(std::string_view path) const;
    // The place of `path` in the list, or -1.
    std::ptrdiff_t IndexOf(std::string_view path) const;
    // The place of the file `track` names, its path never made.
    std::ptrdiff_t IndexOf(const TTrackEntry& track) const;

    // Gives the file at `index` what was read of it; `track` names the same path, and takes over
    // the play figures of the entry it replaces.
    void SetTrack(std::size_t index, TTrackEntry track);
    // Gives the file at `index` another path, that of `track` (one the list does not hold), its
    // key and place kept: the file was renamed or moved. Lookups are wrong until Reindex, called
    // once after a batch of moves.
    void Move(std::size_t index, TTrackEntry track);
    void Reindex();
    // Marks the file at `index` out of reach, or back; its track nodes share the mark.
    void SetUnavailable(std::size_t index, bool unavailable) {
        files_[index].Track.SetUnavailable(unavailable);
    }
    // The file's play figures, shared by its track nodes as the mark is.
    void SetStats(std::size_t index, const TPlayStats& stats) {
        files_[index].Track.SetStats(stats);
    }
    void SetStamp(std::size_t index, const TFileStamp& stamp) { files_[index].Stamp = stamp; }
    void SetKey(std::size_t index, std::int64_t key) { files_[index].Key = key; }
    // Keeps the files whose place `keep` marks, in order; linear in the count.
    void Retain(const std::vector<bool>& keep);
    void Clear();

    // Makes room for `more` files at once.
    void Reserve(std::size_t more);
    // Appends `path` unless the list holds it already; true when appended.
    bool Add(std::string_view path);
    // The same for a file with what is kept of it (a stored collection's).
    bool Add(TTrackEntry track, const TFileStamp& stamp = {}, std::int64_t key = -1);
    // Appends each path of `found` that the list does not hold yet, in order; returns how many.
    // The second form frees the found paths as it goes.
    std::size_t AddAll(const TStringList& found);
    std::size_t AddAll(TStringList&& found);

    // The folders of the list's entries, each once: an entry made with it shares its folder from
    // the start instead of being adopted when the list takes it.
    TFolderTable& Folders();
    // Takes `folders` for its own while it holds no file: entries made with it need no adopting.
    void TakeFolders(std::unique_ptr<TFolderTable> folders);

  private:
    struct TKey;
    std::size_t FindSlot(const TKey& key) const;
    void MakeRoom();
    void Grow();

    struct TRow {
        TTrackEntry Track;
        TFileStamp Stamp;
        std::int64_t Key = -1;
    };
    std::vector<TRow> files_;
    // An open-addressing index over files_, so that a lookup costs one hash and, as a rule, one
    // comparison: each slot holds 32 bits of the path's hash above its position in files_ plus
    // one (0 marks an empty slot). Eight bytes a slot where a set of copies would cost well over
    // a hundred per path.
    std::vector<std::uint64_t> slots_;
    // Held apart, so that the folders find their table when the list is moved.
    std::unique_ptr<TFolderTable> folders_;
};

// Appends to `Collection` each path of `Found` it did not hold before, in found order, and
// returns the paths appended (what the tree still has to show). Linear in the found count.
TStringList MergeIntoCollection(const TStringList& Found, TCollectionList& Collection);

}  // namespace mp3skelno
