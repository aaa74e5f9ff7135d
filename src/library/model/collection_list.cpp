#include "library/model/collection_list.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace mp3skelno {

namespace {

constexpr std::size_t kFirstSlotCount = 16;
constexpr std::uint64_t kPositionMask = 0xFFFFFFFFu;

std::uint32_t HashOf(std::string_view path) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(path));
}

}  // namespace

std::size_t TCollectionList::FindSlot(std::string_view path, std::uint32_t hash) const {
    // Linear probing; the table is at most half full, so a free slot always ends the probe.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0 ||
            ((slot >> 32) == hash && files_[(slot & kPositionMask) - 1].Track.FileName() == path)) {
            return i;
        }
    }
}

TStringList TCollectionList::Paths() const {
    TStringList paths;
    paths.reserve(files_.size());
    for (const TRow& file : files_) {
        paths.emplace_back(file.Track.FileName());
    }
    return paths;
}

bool TCollectionList::Contains(std::string_view path) const {
    if (slots_.empty()) {
        return false;
    }
    return slots_[FindSlot(path, HashOf(path))] != 0;
}

std::ptrdiff_t TCollectionList::IndexOf(std::string_view path) const {
    if (slots_.empty()) {
        return -1;
    }
    const std::uint64_t slot = slots_[FindSlot(path, HashOf(path))];
    return slot == 0 ? -1 : static_cast<std::ptrdiff_t>((slot & kPositionMask) - 1);
}

void TCollectionList::SetTrack(std::size_t index, TTrackEntry track) {
    if (track.FileName() != files_[index].Track.FileName()) {
        throw std::invalid_argument("a track entry for another file");
    }
    // What was played of the file and when it came are no part of a read.
    track.SetStats(files_[index].Track.Stats());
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
        std::size_t i = (slot >> 32) & mask;
        while (slots_[i] != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
}

bool TCollectionList::Add(std::string_view path) {
    return !Contains(path) && Add(TTrackEntry(path, {}, {}, {}, {}, {}));
}

bool TCollectionList::Add(TTrackEntry track, const TFileStamp& stamp, std::int64_t key) {
    if ((files_.size() + 1) * 2 > slots_.size()) {
        if (files_.size() >= kPositionMask) {
            throw std::length_error("The collection cannot hold more files.");
        }
        Grow();
    }
    const std::string_view path = track.FileName();
    const std::uint32_t hash = HashOf(path);
    const std::size_t i = FindSlot(path, hash);
    if (slots_[i] != 0) {
        return false;
    }
    files_.push_back({std::move(track), stamp, key});
    slots_[i] = (static_cast<std::uint64_t>(hash) << 32) | files_.size();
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
    for (std::size_t i = before; i < Collection.Count(); ++i) {
        appended.emplace_back(Collection.PathAt(i));
    }
    return appended;
}

}  // namespace mp3skelno
