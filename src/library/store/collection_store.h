#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/model/collection_root.h"
#include "library/model/string_list.h"
#include "library/model/tree_rows.h"
#include "metadata/file_handle.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// $XDG_DATA_HOME/mp3skelno/collection.sqlite, ~/.local/share/... when the variable is unset.
std::string DefaultCollectionPath();

// A collection file that cannot be used: what went wrong, with which file, and the system's or
// SQLite's own words for it. The core says no sentence: the window and the tool word the reason
// in their languages. what() is the path and the detail, for a log.
class ECollectionStore : public std::runtime_error {
  public:
    enum class Kind {
        kNewer,   // written by a newer program: left untouched
        kBusy,    // held by another program
        kFailed,  // cannot be created, read or written (a read-only folder, a full disk)
    };
    enum class Reason {
        kHeld,           // open in another window: its lock is taken
        kNewer,          // written by a newer program: left as it is, this run remembers nothing
        kRefused,        // SQLite refused a step; detail: SQLite's message
        kNoFolder,       // its folder cannot be made; detail: the system's reason
        kNoLockFile,     // its lock file cannot be made; detail: the system's reason
        kNotMovedAside,  // a damaged file cannot be moved aside; detail: the system's reason
        kBrokenAgain,    // the file made in a damaged one's place is damaged too
        kDamaged,        // found damaged while writing
        // Read beside its owner:
        kReadMissing,        // cannot be looked at; detail: the system's reason
        kReadNewer,          // written by a newer program
        kReadNotCollection,  // a database, but no collection
        kReadOlder,          // to be brought up to date by its owner first
        kReadDamaged,        // damaged or not a database at all
    };
    static constexpr Reason kLastReason = Reason::kReadDamaged;

    ECollectionStore(Kind kind, Reason reason, std::string path, std::string detail = {});
    Kind kind() const { return kind_; }
    Reason reason() const { return reason_; }
    const std::string& path() const { return path_; }
    const std::string& detail() const { return detail_; }

  private:
    Kind kind_;
    Reason reason_;
    std::string path_;
    std::string detail_;
};

// One file of the stored list with what the tree and the panel show of it.
struct TStoredFile {
    TFileStamp Stamp;
    std::int64_t Key = -1;  // names the file in the store; keys grow in the list's order
    TTrackEntry Track;      // Track.Path() is the path; Unavailable() and Stats() as stored
};

// What is kept of a file's tags as they were before the program first changed them.
struct TStoredOriginal {
    std::int64_t Key = -1;   // the file's
    TFileStamp Written;      // the file's stamp after the last change written
    std::int64_t Bytes = 0;  // the tags' size
};

// The tags' bytes themselves, read when an undo needs them.
struct TStoredOriginalTags {
    std::vector<std::uint8_t> Id3v2;  // empty: the file had no ID3v2 tag
    std::vector<std::uint8_t> Id3v1;  // empty: no ID3v1 tag
};

// One entry of a kept playlist: the path it names and what the playlist file it came from said of
// it, so that an entry whose file is out of reach, or was never in the collection, still has a
// name. A path, not a file's key: the entry stays when its file leaves the collection and is
// its file again when it comes back.
struct TStoredPlaylistEntry {
    std::string Path;  // the file system's bytes; empty when the imported entry named no local file
    // UTF-8; empty when unknown.
    std::string Title;
    std::string Performer;
    std::string Album;
    std::int64_t DurationMs = -1;  // -1: unknown
    // The entry as its playlist file wrote it, kept only when it named no local file (Path empty),
    // so that an export writes it back as it came.
    std::string Text;
    friend bool operator==(const TStoredPlaylistEntry&, const TStoredPlaylistEntry&) = default;
};

// A playlist the user keeps in the collection: its name (UTF-8) and its entries in the user's
// order. Ids name playlists; one deleted is not given again while the file is open.
struct TStoredPlaylist {
    std::int64_t Id = 0;
    std::string Name;
    std::vector<TStoredPlaylistEntry> Entries;
    friend bool operator==(const TStoredPlaylist&, const TStoredPlaylist&) = default;
};

// Everything a stored collection holds, in order.
struct TStoredCollection {
    std::vector<TStoredFile> Files;
    // The folders the files' entries share, for the list that takes them (TCollectionList::
    // TakeFolders).
    std::unique_ptr<TFolderTable> Folders;
    std::vector<TCollectionRoot> Roots;
    std::vector<TTreeNodeRow> Tree;  // TTreeNodeRow::File is a file's Key
    // The code pages the user chose for folders' texts without a stated encoding.
    std::vector<std::pair<std::string, TCodePage>> FolderPages;
    // What the tree was grouped by (TCollectionStore::SetTreeGrouping); empty: by the texts.
    std::string TreeGrouping;
    std::vector<TStoredOriginal> Originals;
    // The play queue's paths in the order they play.
    std::vector<std::string> Queue;
    // The kept playlists in their order.
    std::vector<TStoredPlaylist> Playlists;
};

// The collection file, a SQLite database held for the life of the object: no other program
// (a second window, the tool) opens it meanwhile. Every write happens inside a transaction
// (Begin/Commit), so a program killed at any moment leaves the file as of the last commit. The
// only place in the program that knows SQL.
class TCollectionStore {
  public:
    // Opens the file, making it and its folder when missing, brings an older file up to date in
    // place and gives what it holds in `stored`. A file that is not a database or is damaged is
    // moved aside first (see MovedAside) and a new one made. Throws ECollectionStore.
    static std::unique_ptr<TCollectionStore> Open(const std::string& path,
                                                  TStoredCollection& stored);
    // What the file holds, read beside its owner without its lock (a reader of a WAL file
    // never waits for the writer), opened read-only: nothing is made, upgraded or moved aside.
    // Throws ECollectionStore when the file is missing, damaged or of another version.
    static TStoredCollection Read(const std::string& path);
    ~TCollectionStore();
    TCollectionStore(const TCollectionStore&) = delete;
    TCollectionStore& operator=(const TCollectionStore&) = delete;

    const std::string& Path() const { return path_; }
    // Where a broken file was moved by Open; empty when none was.
    const std::string& MovedAside() const { return moved_aside_; }

    void Begin();
    void Commit();
    void Rollback() noexcept;

    // Adds a file under `key`, larger than every key held: the end of the list, `added` then
    // (seconds since 1970 UTC; 0: not known). The list is the program's: the store does not look
    // for the path among those it holds.
    void PutFile(std::int64_t key, const TFileStamp& stamp, const TTrackRecord& record,
                 std::int64_t added = 0);
    void PutMissingFile(std::int64_t key, const std::string& path, std::int64_t added = 0);
    // The file of `key` played once more, at `when` (seconds since 1970 UTC).
    void RecordPlay(std::int64_t key, std::int64_t when);
    // The file of `key` read again, at the path `record` names: a file moved keeps its row.
    void UpdateFile(std::int64_t key, const TFileStamp& stamp, const TTrackRecord& record);
    // The device and inode of `stamp` for the file of `key`, its stamp else unchanged.
    void SetFileIdentity(std::int64_t key, const TFileStamp& stamp);
    // Removes the file with its kept original tags.
    void RemoveFile(std::int64_t key);
    // The tags of the file of `key` before its first change (kept unless some are kept
    // already), and its stamp after the change just written.
    void KeepOriginal(std::int64_t key, std::span<const std::uint8_t> id3v2,
                      std::span<const std::uint8_t> id3v1, const TFileStamp& written);
    std::optional<TStoredOriginalTags> Original(std::int64_t key);
    void DropOriginal(std::int64_t key);
    void ClearOriginals();
    // The file of `key` out of reach, or back (a file read again is back by itself).
    void SetFileUnavailable(std::int64_t key, bool unavailable);
    void AddRoot(const TCollectionRoot& root);
    // The added folder `path` was found a mount point, or found holding its files on its
    // parent's device (TCollectionRoot::OwnDevice).
    void SetRootOwnDevice(const std::string& path, bool own);
    // The added folder `path` taken out of the collection (its files are removed one by one).
    void RemoveRoot(const std::string& path);

    // The user's code page for the texts of the files right in `folder`; none: judged again.
    void SetFolderPage(const std::string& folder, std::optional<TCodePage> page);
    // The tree, node by node (a row replaces the node of its id) or whole.
    void PutNode(const TTreeNodeRow& row);
    void RemoveNode(TNodeId id);
    void SetNodeText(TNodeId id, const std::optional<std::string>& text);
    void SetNodeExpanded(TNodeId id, bool expanded);
    void WriteTree(const std::vector<TTreeNodeRow>& rows);
    // The grouping the stored tree is made by, a name the collection gives it.
    void SetTreeGrouping(const std::string& grouping);
    // The play queue, whole: `paths` in the order they play replace the queue held.
    void SetQueue(const std::vector<std::string>& paths);
    // The playlist of `playlist.Id` made, or replaced whole with its entries, at `place` in the
    // playlists' order (ascending; places need not follow each other).
    void PutPlaylist(const TStoredPlaylist& playlist, std::int64_t place);
    void SetPlaylistName(std::int64_t id, const std::string& name);
    // The entries of the playlist `id`, whole: `entries` in their order replace those held.
    void SetPlaylistEntries(std::int64_t id, const std::vector<TStoredPlaylistEntry>& entries);
    void RemovePlaylist(std::int64_t id);
    // Everything but the folders' code pages, the play queue and the playlists, which the user
    // keeps.
    void ClearAll();

  private:
    class Database;
    TCollectionStore(std::string path, int lock_fd);
    TStoredCollection Load();  // throws BrokenFile

    std::string path_;
    std::string moved_aside_;
    int lock_fd_ = -1;
    std::unique_ptr<Database> db_;
};

}  // namespace mp3skelno
