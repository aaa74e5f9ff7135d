/*
 * Keeps tracks in the order they were added, one per path, and finds a path's position by hash.
 * files_ holds the rows; slots_ is an open-addressing index over them, each used slot packing a
 * 32-bit path hash above the row's position plus one, with 0 for a free slot. Both Add methods
 * make room, probe, then append. Move can change a row's path without touching the index, so
 * Reindex must follow before lookups are relied on.
 */
#include "library/model/collection_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace mp3skelno {

namespace {

// Must be a power of two, which doubling in Grow preserves: probes wrap by using the slot count
// less one as a bit mask.
constexpr std::size_t kFirstSlotCount = 16;
constexpr std::uint64_t kPositionMask = 0xFFFFFFFFu;

}  // namespace

// What a lookup compares rows with: a path given whole, or another entry's.
struct TCollectionList::TKey {
    // A key refers to the path or entry it was made from and must not outlive it. Both
    // constructors must give one path the same hash, or a row added one way would be missed the
    // other way.
    explicit TKey(std::string_view path)
        : path(path), hash(static_cast<std::uint32_t>(PathHash(path))) {}
    explicit TKey(const TTrackEntry& track)
        : hash(static_cast<std::uint32_t>(track.PathHash())), entry(&track) {}

    bool Matches(const TTrackEntry& track) const {
        return entry != nullptr ? SamePath(track, *entry) : track.HasPath(path);
    }

    std::string_view path;
    std::uint32_t hash;
    const TTrackEntry* entry = nullptr;  // a key of an entry compares with it
};

// Returns the slot holding the key, or the free slot where it belongs; callers tell them apart by
// testing for 0. With 16 slots, hash 0x25 starts at slot 5 and goes on to 6 if another path is
// there.
std::size_t TCollectionList::FindSlot(const TKey& key) const {
    // Linear probing; the table is at most half full, so a free slot always ends the probe.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0 ||
            ((slot >> 32) == key.hash && key.Matches(files_[(slot & kPositionMask) - 1].Track))) {
            return i;
        }
    }
}

TStringList TCollectionList::Paths() const {
    TStringList paths;
    paths.reserve(files_.size());
    for (const TRow& file : files_) {
        paths.push_back(file.Track.Path());
    }
    return paths;
}

bool TCollectionList::Contains(std::string_view path) const {
    // With no slots, as before the first Add or after Clear, FindSlot's mask would wrap around and
    // the probe would read outside the table.
    if (slots_.empty()) {
        return false;
    }
    return slots_[FindSlot(TKey(path))] != 0;
}

std::ptrdiff_t TCollectionList::IndexOf(std::string_view path) const {
    if (slots_.empty()) {
        return -1;
    }
    const std::uint64_t slot = slots_[FindSlot(TKey(path))];
    return slot == 0 ? -1 : static_cast<std::ptrdiff_t>((slot & kPositionMask) - 1);
}

std::ptrdiff_t TCollectionList::IndexOf(const TTrackEntry& track) const {
    if (slots_.empty()) {
        return -1;
    }
    const std::uint64_t slot = slots_[FindSlot(TKey(track))];
    return slot == 0 ? -1 : static_cast<std::ptrdiff_t>((slot & kPositionMask) - 1);
}

TFolderTable& TCollectionList::Folders() {
    if (!folders_) {
        folders_ = std::make_unique<TFolderTable>();
    }
    return *folders_;
}

void TCollectionList::TakeFolders(std::unique_ptr<TFolderTable> folders) {
    // Rows already in the list were given the present table, so it is replaced only while there
    // are none; otherwise the table passed in is dropped.
    if (folders && files_.empty()) {
        folders_ = std::move(folders);
    }
}

void TCollectionList::SetTrack(std::size_t index, TTrackEntry track) {
    // The same path means the same hash, so the row's slot stays valid without touching the index.
    if (!SamePath(track, files_[index].Track)) {
        throw std::invalid_argument("a track entry for another file");
    }
    track.ShareFolder(Folders());
    // What was played of the file and when it came are no part of a read.
    track.SetStats(files_[index].Track.Stats());
    files_[index].Track = std::move(track);
}

void TCollectionList::Move(std::size_t index, TTrackEntry track) {
    track.ShareFolder(Folders());
    files_[index].Track = std::move(track);
}

void TCollectionList::Retain(const std::vector<bool>& keep) {
    if (keep.size() >= files_.size() &&
        std::find(keep.begin(), keep.begin() + static_cast<std::ptrdiff_t>(files_.size()), false) ==
            keep.begin() + static_cast<std::ptrdiff_t>(files_.size())) {
        return;  // all kept: the index stays as it is
    }
    std::vector<TRow> kept;
    kept.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (i < keep.size() && keep[i]) {
            kept.push_back(std::move(files_[i]));
        }
    }
    // Dropping rows shifts the positions of those after them, so the index is rebuilt: keeping
    // rows 0 and 2 of three makes them 0 and 1. Rows beyond the end of `keep` are dropped.
    Clear();
    Reserve(kept.size());
    for (TRow& file : kept) {
        Add(std::move(file.Track), file.Stamp, file.Key);
    }
}

void TCollectionList::Reindex() {
    std::vector<TRow> files = std::move(files_);
    Clear();
    Reserve(files.size());
    // Adding in the old order keeps each row at its position while the slots are made anew from
    // the current paths.
    for (TRow& file : files) {
        if (!Add(std::move(file.Track), file.Stamp, file.Key)) {
            throw std::invalid_argument("a file moved onto another file's path");
        }
    }
}

void TCollectionList::Clear() {
    files_.clear();
    slots_.clear();
}

void TCollectionList::Reserve(std::size_t more) {
    // Room for every path of a search at once: exact where growing one by one would leave up to
    // as much again unused.
    if (files_.capacity() < files_.size() + more) {
        files_.reserve(files_.size() + more);
    }
}

void TCollectionList::Grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSlotCount : old.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint64_t slot : old) {
        if (slot == 0) {
            continue;
        }
        // The stored hash is enough to place a slot again, and paths need no comparing since they
        // are already distinct. Hash 0x15 sits at slot 5 of 16 and starts at 21 of 32.
        std::size_t i = (slot >> 32) & mask;
        while (slots_[i] != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
}

void TCollectionList::MakeRoom() {
    // Counts the row about to be added: 16 slots take 8 files, and the ninth doubles them to 32.
    if ((files_.size() + 1) * 2 > slots_.size()) {
        if (files_.size() >= kPositionMask) {
            throw std::length_error("The collection cannot hold more files.");
        }
        Grow();
    }
}

bool TCollectionList::Add(std::string_view path) {
    // Has to come before FindSlot, since growing moves the slots and would make the found index
    // stale.
    MakeRoom();
    const TKey key(path);
    const std::size_t i = FindSlot(key);
    if (slots_[i] != 0) {
        return false;
    }
    files_.push_back({TTrackEntry(path, {}, {}, {}, {}, {}, 0, {}, &Folders()), {}, -1});
    // After the append, the size is the new row's position plus one, so even the first row's slot
    // is not 0.
    slots_[i] = (static_cast<std::uint64_t>(key.hash) << 32) | files_.size();
    return true;
}

bool TCollectionList::Add(TTrackEntry track, const TFileStamp& stamp, std::int64_t key) {
    MakeRoom();
    track.ShareFolder(Folders());
    const TKey look(track);
    const std::size_t i = FindSlot(look);
    if (slots_[i] != 0) {
        return false;
    }
    // From here `look` points at an entry that has been moved from, so only its hash may still be
    // used.
    files_.push_back({std::move(track), stamp, key});
    slots_[i] = (static_cast<std::uint64_t>(look.hash) << 32) | files_.size();
    return true;
}

std::size_t TCollectionList::AddAll(const TStringList& found) {
    const std::size_t before = files_.size();
    Reserve(found.size());
    for (const std::string& path : found) {
        Add(path);
    }
    return files_.size() - before;
}

std::size_t TCollectionList::AddAll(TStringList&& found) {
    const std::size_t before = files_.size();
    Reserve(found.size());
    for (std::string& path : found) {
        Add(path);
        // Swapping with an empty string releases each path's memory as soon as it is added, so the
        // source list shrinks while the collection grows.
        std::string().swap(path);
    }
    TStringList().swap(found);
    return files_.size() - before;
}

TStringList MergeIntoCollection(const TStringList& Found, TCollectionList& Collection) {
    const std::size_t before = Collection.Count();
    Collection.AddAll(Found);
    TStringList appended;
    appended.reserve(Collection.Count() - before);
    // Add only appends, so the new rows are those from `before` on. With 3 files held and 2 found,
    // one of them known, only position 3 is returned.
    for (std::size_t i = before; i < Collection.Count(); ++i) {
        appended.emplace_back(Collection.PathAt(i));
    }
    return appended;
}

}  // namespace mp3skelno
