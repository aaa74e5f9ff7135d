#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/model/track_folder.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// What a track says of its album beyond the album's text (TTrackRecord's fields of the same
// names); the views need only live through the entry's making.
struct TAlbumFacts {
    std::string_view AlbumArtist;
    std::string_view Genre;
    std::string_view DiscTitle;
    int Disc = 0;
    int Discs = 0;
    int Tracks = 0;
    bool Compilation = false;
};

// What was played of a file, and since when the collection holds it; kept by the collection, not
// in the file. Times are seconds since 1970 UTC, 0 when not known (a file held before these were
// kept was added on no known day; a file never played has no last time).
struct TPlayStats {
    std::uint32_t Plays = 0;
    std::int64_t LastPlayed = 0;
    std::int64_t Added = 0;

    bool operator==(const TPlayStats&) const = default;
};

// What the collection keeps of a track once it is read: its path and the merged texts that the
// tree and the panel show, in one block. A copy shares the block instead of duplicating it, so
// the two track nodes of a file keep its texts once, and its state. The path is kept as its
// folder, shared with the other files of the folder (a TTrackFolder), and its own name: the whole
// path is made when asked. The count of sharers is not atomic: entries live on the thread that
// owns the tree.
class TTrackEntry {
  public:
    TTrackEntry() = default;  // no track
    // With `folders`, the path's folder is the table's, shared with its other entries; without,
    // the entry's own until a table adopts it (ShareFolder).
    explicit TTrackEntry(const TTrackRecord& record, TFolderTable* folders = nullptr);
    TTrackEntry(std::string_view path, std::string_view title, std::string_view artist,
                std::string_view album, std::string_view year, std::string_view comment,
                int track = 0, const TAlbumFacts& facts = {}, TFolderTable* folders = nullptr);
    ~TTrackEntry() { Release(); }
    TTrackEntry(const TTrackEntry& other) noexcept;
    TTrackEntry& operator=(const TTrackEntry& other) noexcept;
    TTrackEntry(TTrackEntry&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    TTrackEntry& operator=(TTrackEntry&& other) noexcept;

    explicit operator bool() const { return block_ != nullptr; }
    // The same for every copy of one entry, whatever their texts: tells the nodes of one file
    // from those of another without comparing paths.
    const void* Identity() const { return block_; }

    // The whole path, as the file system's bytes; empty for no track.
    std::string Path() const;
    // Appends the path to `out`; WritePath makes `buffer` the path and gives a view of it. A
    // caller that wants many paths reuses one buffer.
    void AppendPath(std::string& out) const;
    std::string_view WritePath(std::string& buffer) const {
        buffer.clear();
        AppendPath(buffer);
        return buffer;
    }
    // The same for a loop over tracks that lie folder by folder: `folder` says which folder the
    // path in `buffer` starts with (0: none), and while it stays the same only the name is
    // written again.
    std::string_view WritePath(std::string& buffer, std::uint64_t& folder) const;
    // The folder the file lies right in, as FolderOfFile gives it ("/" for "/a.mp3", empty for a
    // bare name), and the file's own name after the last '/'.
    std::string_view Folder() const;
    std::string_view Name() const { return Field(kName); }
    // The bytes of the path before Name(): the folder with the '/' after it, kept once for all
    // the files of the folder. Whatever looks at a path only up to its last '/' may look here.
    std::string_view FolderPrefix() const;
    // The path is `path`, byte for byte (never made to compare).
    bool HasPath(std::string_view path) const;
    // PathHash(Path()), without making it.
    std::size_t PathHash() const;
    // Takes the folder of the same bytes from `folders`, so that its entries keep it once; the
    // path stays the same for every sharer of the entry.
    void ShareFolder(TFolderTable& folders);
    std::string_view Title() const { return Field(kTitle); }
    std::string_view Artist() const { return Field(kArtist); }
    std::string_view Album() const { return Field(kAlbum); }
    std::string_view Year() const { return Field(kYear); }
    std::string_view Comment() const { return Field(kComment); }
    // The track number the tags give (TTrackRecord::Track); 0 when none.
    int Track() const;
    std::string_view AlbumArtist() const { return Field(kAlbumArtist); }
    std::string_view Genre() const { return Field(kGenre); }
    std::string_view DiscTitle() const { return Field(kDiscTitle); }
    // 0 when the tags give none; kept up to 65,535, more is no number a real tag holds.
    int Disc() const;
    int Discs() const;
    int Tracks() const;
    bool Compilation() const;

    // The file could not be reached at the last look (a drive away, a folder unreadable): the
    // texts are those of the last read. Kept in the shared block, so the list and both track
    // nodes of a file agree; set by the collection alone.
    bool Unavailable() const;
    void SetUnavailable(bool unavailable);

    // Kept in the shared block as the mark is, and set by the collection alone; a new read of the
    // file takes them over from the entry it replaces (TCollectionList::SetTrack).
    TPlayStats Stats() const;
    void SetStats(const TPlayStats& stats);

    // The same texts and numbers, whether or not the block is shared (the play figures aside).
    friend bool operator==(const TTrackEntry& a, const TTrackEntry& b);
    // The two paths are the same bytes.
    friend bool SamePath(const TTrackEntry& a, const TTrackEntry& b);

  private:
    enum FieldIndex {
        kName,
        kTitle,
        kArtist,
        kAlbum,
        kYear,
        kComment,
        kAlbumArtist,
        kGenre,
        kDiscTitle,
        kFieldCount
    };
    struct Block;

    std::string_view Field(FieldIndex field) const;
    void Release() noexcept;

    Block* block_ = nullptr;
};

}  // namespace mp3skelno
