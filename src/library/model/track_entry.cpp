/*
 * Holds one track's texts, numbers and play state in a single counted heap block, with its folder
 * kept apart as a counted object that entries may share. The constructor splits the path after its
 * last '/', takes a hold on the folder and packs the rest into the block. Copies point at the same
 * block, so a change of mark, play figures or folder through one shows in all of them. The
 * accessors read the block and give empty or zero values when there is none.
 */
#include "library/model/track_entry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace mp3skelno {

// The sharers' count, the path's folder and where each field ends, followed by the fields' bytes
// back to back (the path's own name first): one allocation a track, with no slack.
struct TTrackEntry::Block {
    TTrackFolder* folder;        // held once by the block
    std::uint32_t sharers : 31;  // a track has two nodes and a place in the list: far below 2^31
    std::uint32_t unavailable : 1;
    // Offsets from Bytes(), each one past its field's last byte; a field starts where the one
    // before it ends, so no starts are kept.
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

    // The texts lie directly behind the struct, in the extra bytes the constructor allocates. A
    // Block copied by value would leave them behind.
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

// TAlbumFacts is filled by position here, so this list has to follow the order of its members.
TTrackEntry::TTrackEntry(const TTrackRecord& record, TFolderTable* folders)
    : TTrackEntry(record.FileName(), record.Title, record.Artist, record.Album, record.Year,
                  record.Comment, record.Track,
                  TAlbumFacts{record.AlbumArtist, record.Genre, record.DiscTitle, record.Disc,
                              record.Discs, record.Tracks, record.Compilation},
                  folders) {}

namespace {

// Clamps before narrowing, so that a large number doesn't wrap: -1 gives 0, and 70000 gives 65535
// rather than 4464.
std::uint16_t SmallNumber(int value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF));
}

}  // namespace

TTrackEntry::TTrackEntry(std::string_view path, std::string_view title, std::string_view artist,
                         std::string_view album, std::string_view year, std::string_view comment,
                         int track, const TAlbumFacts& facts, TFolderTable* folders) {
    const std::size_t name = NameStart(path);
    // In the order of FieldIndex: Field() finds a text by its place alone, so a new field goes at
    // the same position in both.
    const std::string_view fields[kFieldCount] = {
        path.substr(name), title,       artist,         album, year, comment,
        facts.AlbumArtist, facts.Genre, facts.DiscTitle};
    std::size_t total = 0;
    for (const std::string_view field : fields) {
        total += field.size();
    }
    // Paths and texts are far below 4 GiB; the ends are 32-bit to keep the block small.
    if (total > UINT32_MAX) {
        // Thrown before a folder is taken, so there is no hold to give back. The check also keeps
        // the 32-bit casts of the ends below exact.
        throw std::length_error("a track's texts are too long");
    }
    // For "/m/a.mp3" name is 3: the folder gets "/m/" and the block keeps "a.mp3". Either call
    // returns a folder already held once for this block.
    const std::string_view prefix = path.substr(0, name);
    TTrackFolder* folder =
        folders != nullptr ? folders->Intern(prefix) : TTrackFolder::Make(prefix);
    void* memory = nullptr;
    try {
        memory = ::operator new(sizeof(Block) + total);
    } catch (...) {
        // No block exists yet to own the hold on the folder, so it is given back here before the
        // exception goes on.
        folder->Release();
        throw;
    }
    // Starts with one sharer, this entry. The values follow the members' order in Block.
    block_ = ::new (memory) Block{folder,
                                  1,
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
    // Without this check, moving an entry onto itself would release its own hold and lose the
    // block.
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void TTrackEntry::Release() noexcept {
    if (block_ != nullptr && --block_->sharers == 0) {
        // The block keeps its folder as a plain pointer, which its destructor doesn't release, so
        // the hold is given back first. This may free the folder too, when no other block holds
        // it.
        block_->folder->Release();
        block_->~Block();
        ::operator delete(block_);
    }
    block_ = nullptr;
}

std::string_view TTrackEntry::Field(FieldIndex field) const {
    if (block_ == nullptr) {
        return {};
    }
    // With the name "a.mp3" and the title "Hi" the ends are 5 and 7: the title begins at 5 and is
    // 7 - 5 = 2 bytes long. The view points into the block and lasts only as long as some entry
    // holds it.
    const std::uint32_t begin = field == kName ? 0 : block_->ends[field - 1];
    return {block_->Bytes() + begin, block_->ends[field] - begin};
}

std::string_view TTrackEntry::FolderPrefix() const {
    return block_ != nullptr ? block_->folder->Prefix() : std::string_view();
}

std::string TTrackEntry::Path() const {
    std::string path;
    AppendPath(path);
    return path;
}

void TTrackEntry::AppendPath(std::string& out) const {
    const std::string_view prefix = FolderPrefix();
    const std::string_view name = Name();
    out.reserve(out.size() + prefix.size() + name.size());
    out.append(prefix).append(name);
}

std::string_view TTrackEntry::WritePath(std::string& buffer, std::uint64_t& folder) const {
    if (block_ == nullptr) {
        folder = 0;
        buffer.clear();
        return buffer;
    }
    const std::string_view prefix = block_->folder->Prefix();
    // Serials start at 1, so 0 matches no folder. With "/m/a.mp3" in the buffer and the same
    // serial, the buffer is cut to the 3 bytes of "/m/" and the next name appended. The caller
    // must leave those first bytes alone between calls; the size test catches only a buffer that
    // has become shorter than the prefix.
    if (folder == block_->folder->Serial() && buffer.size() >= prefix.size()) {
        buffer.resize(prefix.size());
        buffer.append(Name());
        return buffer;
    }
    folder = block_->folder->Serial();
    return WritePath(buffer);
}

std::string_view TTrackEntry::Folder() const {
    return block_ != nullptr ? block_->folder->Path() : std::string_view();
}

bool TTrackEntry::HasPath(std::string_view path) const {
    const std::string_view prefix = FolderPrefix();
    const std::string_view name = Name();
    // The equal sizes make the two ends meet without gap or overlap, so together they cover every
    // byte of the path.
    return path.size() == prefix.size() + name.size() && path.starts_with(prefix) &&
           path.ends_with(name);
}

std::size_t TTrackEntry::PathHash() const {
    // An entry without a block hashes as the empty path does, in keeping with SamePath, which
    // finds the two equal.
    return block_ != nullptr ? mp3skelno::PathHash(block_->folder->Hash(), Name())
                             : mp3skelno::PathHash(std::string_view());
}

void TTrackEntry::ShareFolder(TFolderTable& folders) {
    if (block_ == nullptr) {
        return;
    }
    // Adopt returns a folder held once more, even when it is the same one, so the old hold is
    // dropped exactly once. It is dropped last because Adopt still reads the old folder's bytes
    // and hash.
    TTrackFolder* const own = block_->folder;
    block_->folder = folders.Adopt(own);
    own->Release();
}

bool SamePath(const TTrackEntry& a, const TTrackEntry& b) {
    if (a.block_ == b.block_) {
        return true;
    }
    // The name is compared first, as files of one folder differ there. One folder object for both
    // then settles it; otherwise the prefixes are compared byte by byte, since entries of
    // different tables, or of none, can hold equal folders apart.
    if (a.Name() != b.Name()) {
        return false;
    }
    return a.block_ != nullptr && b.block_ != nullptr && a.block_->folder == b.block_->folder
               ? true
               : a.FolderPrefix() == b.FolderPrefix();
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
    // 4294967295 is the last second kept; 4294967296 becomes 0 instead of wrapping round to an
    // early date.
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

// A time out of range reads back from Stats() as 0, so what is read may differ from what was set.
// Does nothing on an entry without a block.
void TTrackEntry::SetStats(const TPlayStats& stats) {
    if (block_ != nullptr) {
        block_->plays = stats.Plays;
        block_->last_played = StoredTime(stats.LastPlayed);
        block_->added = StoredTime(stats.Added);
    }
}

// The unavailable mark is left out as well as the play figures. An entry without a block equals
// one whose texts are all empty and whose numbers are all 0.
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
    return a.FolderPrefix() == b.FolderPrefix();
}

}  // namespace mp3skelno
