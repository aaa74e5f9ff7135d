#include "library/model/track_entry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace mp3skelno {

// The sharers' count and where each field ends, followed by the fields' bytes back to back: one
// allocation a track, with no slack.
struct TTrackEntry::Block {
    std::uint32_t sharers : 31;  // a track has two nodes and a place in the list: far below 2^31
    std::uint32_t unavailable : 1;
    std::uint32_t ends[kFieldCount];
    std::int32_t track;
    std::uint16_t disc;
    std::uint16_t discs;
    std::uint16_t tracks;
    bool compilation;
    // TPlayStats, the times as 32-bit seconds (until 2106): 12 bytes a track rather than 24.
    std::uint32_t plays;
    std::uint32_t last_played;
    std::uint32_t added;

    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

TTrackEntry::TTrackEntry(const TTrackRecord& record)
    : TTrackEntry(record.FileName(), record.Title, record.Artist, record.Album, record.Year,
                  record.Comment, record.Track,
                  TAlbumFacts{record.AlbumArtist, record.Genre, record.DiscTitle, record.Disc,
                              record.Discs, record.Tracks, record.Compilation}) {}

namespace {

std::uint16_t SmallNumber(int value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF));
}

}  // namespace

TTrackEntry::TTrackEntry(std::string_view path, std::string_view title, std::string_view artist,
                         std::string_view album, std::string_view year, std::string_view comment,
                         int track, const TAlbumFacts& facts) {
    const std::string_view fields[kFieldCount] = {
        path, title, artist, album, year, comment, facts.AlbumArtist, facts.Genre, facts.DiscTitle};
    std::size_t total = 0;
    for (const std::string_view field : fields) {
        total += field.size();
    }
    // Paths and texts are far below 4 GiB; the ends are 32-bit to keep the block small.
    if (total > UINT32_MAX) {
        throw std::length_error("a track's texts are too long");
    }
    void* memory = ::operator new(sizeof(Block) + total);
    block_ = ::new (memory) Block{1,
                                  0,
                                  {},
                                  track < 0 ? 0 : track,
                                  SmallNumber(facts.Disc),
                                  SmallNumber(facts.Discs),
                                  SmallNumber(facts.Tracks),
                                  facts.Compilation,
                                  0,
                                  0,
                                  0};
    char* out = block_->Bytes();
    std::uint32_t end = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        if (!fields[i].empty()) {  // an empty view may have no bytes at all to copy from
            std::memcpy(out + end, fields[i].data(), fields[i].size());
        }
        end += static_cast<std::uint32_t>(fields[i].size());
        block_->ends[i] = end;
    }
}

TTrackEntry::TTrackEntry(const TTrackEntry& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) {
        ++block_->sharers;
    }
}

TTrackEntry& TTrackEntry::operator=(const TTrackEntry& other) noexcept {
    if (other.block_ != nullptr) {
        ++other.block_->sharers;
    }
    Release();
    block_ = other.block_;
    return *this;
}

TTrackEntry& TTrackEntry::operator=(TTrackEntry&& other) noexcept {
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void TTrackEntry::Release() noexcept {
    if (block_ != nullptr && --block_->sharers == 0) {
        block_->~Block();
        ::operator delete(block_);
    }
    block_ = nullptr;
}

std::string_view TTrackEntry::Field(FieldIndex field) const {
    if (block_ == nullptr) {
        return {};
    }
    const std::uint32_t begin = field == kPath ? 0 : block_->ends[field - 1];
    return {block_->Bytes() + begin, block_->ends[field] - begin};
}

int TTrackEntry::Track() const {
    return block_ != nullptr ? block_->track : 0;
}

int TTrackEntry::Disc() const {
    return block_ != nullptr ? block_->disc : 0;
}

int TTrackEntry::Discs() const {
    return block_ != nullptr ? block_->discs : 0;
}

int TTrackEntry::Tracks() const {
    return block_ != nullptr ? block_->tracks : 0;
}

bool TTrackEntry::Compilation() const {
    return block_ != nullptr && block_->compilation;
}

bool TTrackEntry::Unavailable() const {
    return block_ != nullptr && block_->unavailable != 0;
}

void TTrackEntry::SetUnavailable(bool unavailable) {
    if (block_ != nullptr) {
        block_->unavailable = unavailable ? 1 : 0;
    }
}

namespace {

// A time the block can hold: one before 1970 or after 2106 is not known.
std::uint32_t StoredTime(std::int64_t seconds) {
    return seconds > 0 && seconds <= std::int64_t{UINT32_MAX} ? static_cast<std::uint32_t>(seconds)
                                                              : 0;
}

}  // namespace

TPlayStats TTrackEntry::Stats() const {
    if (block_ == nullptr) {
        return {};
    }
    return {block_->plays, block_->last_played, block_->added};
}

void TTrackEntry::SetStats(const TPlayStats& stats) {
    if (block_ != nullptr) {
        block_->plays = stats.Plays;
        block_->last_played = StoredTime(stats.LastPlayed);
        block_->added = StoredTime(stats.Added);
    }
}

bool operator==(const TTrackEntry& a, const TTrackEntry& b) {
    if (a.Track() != b.Track() || a.Disc() != b.Disc() || a.Discs() != b.Discs() ||
        a.Tracks() != b.Tracks() || a.Compilation() != b.Compilation()) {
        return false;
    }
    for (int i = 0; i < TTrackEntry::kFieldCount; ++i) {
        const auto field = static_cast<TTrackEntry::FieldIndex>(i);
        if (a.Field(field) != b.Field(field)) {
            return false;
        }
    }
    return true;
}

}  // namespace mp3skelno
