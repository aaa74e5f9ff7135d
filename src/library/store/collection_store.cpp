#include "library/store/collection_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "metadata/genre.h"
#include "metadata/mp3_tag.h"

namespace mp3skelno {
namespace {

// Each step brings a file of the version before it to the next; a file of version N runs the
// steps from N on, each with the version number it reaches, in one transaction.
constexpr std::array<std::string_view, 11> kUpgrades = {
    // 0 -> 1: the first stored collection. Paths are BLOBs (the file system's bytes); `ord`
    // keeps the list's order; `id3v1` is the raw 128-byte block, NULL for a file without one;
    // the texts are the merged ones the tree and the panel show. Nodes are stored in
    // depth-first order, `parent` naming the id of the node before its children.
    "CREATE TABLE files(ord INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,"
    " size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL,"
    " id3v1 BLOB, title TEXT NOT NULL, artist TEXT NOT NULL, album TEXT NOT NULL,"
    " year TEXT NOT NULL, comment TEXT NOT NULL);"
    "CREATE TABLE roots(ord INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE);"
    "CREATE TABLE nodes(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, text TEXT NOT NULL,"
    " file INTEGER, expanded INTEGER NOT NULL);",
    // 1 -> 2: the files are found by their `ord` (the program knows each file's), so the path
    // needs no index: an add appends rows in order instead of writing all over an index of
    // paths in the file system's order. A node names its file by that `ord`, which stays as
    // files come and go, instead of its place in the list, which a removal shifts; so the tree
    // is written node by node. A track node that shows its file's title stores no text. Ids stay
    // as they were: a parent's is smaller than its children's, and siblings' follow their order,
    // as they must from now on too.
    "CREATE TABLE files2(ord INTEGER PRIMARY KEY, path BLOB NOT NULL,"
    " size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL,"
    " id3v1 BLOB, title TEXT NOT NULL, artist TEXT NOT NULL, album TEXT NOT NULL,"
    " year TEXT NOT NULL, comment TEXT NOT NULL);"
    "INSERT INTO files2 SELECT ord, path, size, mtime_ns, ctime_ns, id3v1, title, artist, album,"
    " year, comment FROM files ORDER BY ord;"
    "CREATE TABLE nodes2(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, text TEXT,"
    " file INTEGER, expanded INTEGER NOT NULL);"
    "INSERT INTO nodes2 SELECT nodes.id, nodes.parent, nodes.text, numbered.ord,"
    " nodes.expanded FROM nodes LEFT JOIN (SELECT ord, row_number() OVER (ORDER BY ord) - 1"
    " AS place FROM files) AS numbered ON nodes.file = numbered.place ORDER BY nodes.id;"
    "UPDATE nodes2 SET text = NULL WHERE file IS NOT NULL AND"
    " text = (SELECT title FROM files2 WHERE files2.ord = nodes2.file);"
    "DROP TABLE files; ALTER TABLE files2 RENAME TO files;"
    "DROP TABLE nodes; ALTER TABLE nodes2 RENAME TO nodes;",
    // 2 -> 3: a file out of reach at the last refresh (its folder unmounted or unreadable) stays
    // with its texts, marked; and an added folder that was a mount point when added is known
    // for one, so that its empty mount point is not taken for the folder emptied. Folders
    // added before are not known to be mount points: 0.
    "ALTER TABLE files ADD COLUMN unavailable INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE roots ADD COLUMN own_device INTEGER NOT NULL DEFAULT 0;",
    // 3 -> 4: the track number orders an album, and the user may choose the code page of a
    // folder's texts without a stated encoding (`page`, as CodePageName spells it). Files stored
    // before have no track number: their stamps are forgotten so that the next refresh reads
    // their tags again.
    "ALTER TABLE files ADD COLUMN track INTEGER NOT NULL DEFAULT 0;"
    "UPDATE files SET mtime_ns = -1 WHERE size >= 0;"
    "CREATE TABLE folder_pages(folder BLOB PRIMARY KEY, page TEXT NOT NULL);",
    // 4 -> 5: what the tags say of an album beyond its text: its performer, the genre, the
    // disc's title, the disc and the discs, the album's tracks, the compilation mark. The genre
    // of a file with an ID3v1 tag is its block's genre byte by name (id3v1_genre) at once. All
    // else comes from ID3v2 alone, and a row does not say whether its file had an ID3v2 tag: a
    // tag may carry nothing but these frames, or texts equal to the ID3v1 ones. So every file
    // that was there at the last look has its stamp forgotten and the next refresh reads its tags
    // again, once; only the files that were gone are not read.
    "ALTER TABLE files ADD COLUMN album_artist TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE files ADD COLUMN genre TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE files ADD COLUMN disc_title TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE files ADD COLUMN disc INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE files ADD COLUMN discs INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE files ADD COLUMN tracks INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE files ADD COLUMN compilation INTEGER NOT NULL DEFAULT 0;"
    "UPDATE files SET genre = id3v1_genre(id3v1) WHERE id3v1 IS NOT NULL;"
    "UPDATE files SET mtime_ns = -1 WHERE size >= 0;",
    // 5 -> 6: what the stored tree was grouped by (`tree_grouping`), so that a program opening
    // it under another grouping groups it again. Trees stored before were grouped by the texts
    // alone: no row.
    "CREATE TABLE properties(name TEXT PRIMARY KEY, value TEXT NOT NULL);",
    // 6 -> 7: the tags a file had before its first change by the program, for an undo: the
    // leading ID3v2 bytes and the ID3v1 block (empty blobs where there was none), and the stamp
    // the file had after the last change written, so that an undo refuses a file changed since.
    "CREATE TABLE tag_originals(file INTEGER PRIMARY KEY, id3v2 BLOB NOT NULL,"
    " id3v1 BLOB NOT NULL, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
    " ctime_ns INTEGER NOT NULL);",
    // 7 -> 8: the play queue, kept across a restart: its paths (the file system's bytes) in the
    // order they play. A path, not a file's key: a queued file may be one the collection does
    // not hold (opened on its own), and an entry outlives its file leaving the collection, to be
    // found out of reach as any path is when it comes to play.
    "CREATE TABLE queue(place INTEGER PRIMARY KEY, path BLOB NOT NULL);",
    // 8 -> 9: the user's playlists, in their order (`place`), and their entries in the user's
    // order. Entries are paths, as the queue's are: an entry stays when its file leaves the
    // collection or goes out of reach, and is its file again when it comes back. What the
    // imported file said of an entry (title, performer, album, duration, -1 when unknown) names
    // it while its file cannot; `text` is the entry as written when it named no local file
    // (`path` empty), NULL otherwise.
    "CREATE TABLE playlists(id INTEGER PRIMARY KEY, place INTEGER NOT NULL, name TEXT NOT NULL);"
    "CREATE TABLE playlist_entries(playlist INTEGER NOT NULL, place INTEGER NOT NULL,"
    " path BLOB NOT NULL, text BLOB, title TEXT NOT NULL, performer TEXT NOT NULL,"
    " album TEXT NOT NULL, duration_ms INTEGER NOT NULL, PRIMARY KEY(playlist, place))"
    " WITHOUT ROWID;",
    // 9 -> 10: what was played of each file and when the collection took it (seconds since 1970
    // UTC). Columns of the file's row, which a read again updates column by column and leaves
    // them as they are. When the files held before came is not known: NULL, shown as nothing
    // rather than the day of the upgrade, which would date the whole collection to one day.
    "ALTER TABLE files ADD COLUMN plays INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE files ADD COLUMN last_played INTEGER;"
    "ALTER TABLE files ADD COLUMN added INTEGER;",
    // 10 -> 11: which file a row's stamp was taken of, its device and inode (their bits as a
    // signed number), so that a file renamed or moved between two looks is known for the same
    // one and keeps its row. Rows stored before know neither: 0, until a refresh sees the file.
    "ALTER TABLE files ADD COLUMN device INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE files ADD COLUMN inode INTEGER NOT NULL DEFAULT 0;",
};
constexpr int kSchemaVersion = static_cast<int>(kUpgrades.size());

// ID3v1 field offsets, as ParseTagBlock reads them back.
constexpr std::size_t kTitleOffset = 3;
constexpr std::size_t kArtistOffset = 33;
constexpr std::size_t kAlbumOffset = 63;
constexpr std::size_t kYearOffset = 93;
constexpr std::size_t kCommentOffset = 97;
constexpr std::size_t kTrackOffset = 126;
constexpr std::size_t kGenreOffset = 127;

// The block ParseTagBlock turns back into `tag`: fields were trimmed when read, so padding them
// with zero bytes loses nothing.
std::array<std::uint8_t, kTagBlockSize> TagBlockOf(const TMP3Tag& tag) {
    std::array<std::uint8_t, kTagBlockSize> block{};
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    auto put = [&block](std::size_t offset, std::string_view text) {
        std::memcpy(block.data() + offset, text.data(), text.size());
    };
    put(kTitleOffset, tag.Title.view());
    put(kArtistOffset, tag.Artist.view());
    put(kAlbumOffset, tag.Album.view());
    put(kYearOffset, tag.Year.view());
    put(kCommentOffset, tag.Comment.view());
    block[kTrackOffset] = tag.Track;
    block[kGenreOffset] = tag.Genre;
    return block;
}

std::string BrokenName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return path + ".broken-" + stamp;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Makes `folder` and its parents; false with errno set when one cannot be made.
bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) || (errno = ENOTDIR, false);
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// id3v1_genre(block): the genre that a stored 128-byte ID3v1 block names by its last byte, or ''.
void Id3v1GenreFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const int size = sqlite3_value_bytes(arguments[0]);
    const auto* block = static_cast<const std::uint8_t*>(sqlite3_value_blob(arguments[0]));
    const std::string_view name = block != nullptr && size == static_cast<int>(kTagBlockSize)
                                      ? GenreName(block[kGenreOffset])
                                      : std::string_view();
    sqlite3_result_text64(context, name.data(), name.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// A broken file, told apart from the other failures because it is moved aside and replaced.
struct BrokenFile {};

}  // namespace

ECollectionStore::ECollectionStore(Kind kind, Reason reason, std::string path, std::string detail)
    : std::runtime_error(detail.empty() ? path : path + ": " + detail),
      kind_(kind),
      reason_(reason),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

std::string DefaultCollectionPath() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (data_home != nullptr && data_home[0] == '/') {
        folder = data_home;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + "/.local/share";
    }
    return folder + "/mp3skelno/collection.sqlite";
}

// The connection and its prepared statements, with every SQLite result checked.
class TCollectionStore::Database {
  public:
    class Statement {
      public:
        Statement(Database& db, const char* sql) : db_(db) {
            db_.Check(sqlite3_prepare_v2(db_.handle_, sql, -1, &statement_, nullptr));
        }
        ~Statement() { sqlite3_finalize(statement_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& Blob(int column, std::string_view bytes) {
            // SQLite binds a null pointer as NULL: an empty block (no ID3v1 tag) is a blob too.
            db_.Check(sqlite3_bind_blob64(statement_, column,
                                          bytes.data() != nullptr ? bytes.data() : "", bytes.size(),
                                          SQLITE_TRANSIENT));
            return *this;
        }
        Statement& Text(int column, std::string_view text) {
            db_.Check(sqlite3_bind_text64(statement_, column, text.data(), text.size(),
                                          SQLITE_TRANSIENT, SQLITE_UTF8));
            return *this;
        }
        Statement& Int(int column, std::int64_t value) {
            db_.Check(sqlite3_bind_int64(statement_, column, value));
            return *this;
        }
        Statement& Null(int column) {
            db_.Check(sqlite3_bind_null(statement_, column));
            return *this;
        }
        // True while there is a row to read.
        bool Step() {
            const int result = sqlite3_step(statement_);
            if (result == SQLITE_ROW) {
                return true;
            }
            sqlite3_reset(statement_);
            if (result != SQLITE_DONE) {
                db_.Check(result);
            }
            return false;
        }
        void Run() {
            while (Step()) {
            }
            sqlite3_clear_bindings(statement_);
        }
        std::int64_t IntAt(int column) const { return sqlite3_column_int64(statement_, column); }
        bool IsNull(int column) const {
            return sqlite3_column_type(statement_, column) == SQLITE_NULL;
        }
        // Valid until the next step.
        std::string_view ViewAt(int column) const {
            const void* data = sqlite3_column_blob(statement_, column);
            const int size = sqlite3_column_bytes(statement_, column);
            return data == nullptr ? std::string_view()
                                   : std::string_view(static_cast<const char*>(data),
                                                      static_cast<std::size_t>(size));
        }
        std::string BytesAt(int column) const { return std::string(ViewAt(column)); }

      private:
        Database& db_;
        sqlite3_stmt* statement_ = nullptr;
    };

    Database(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        : path_(path) {
        // No mutex: a connection is used by one thread at a time (the writer's while it lives),
        // and the one taken for every column read cost a tenth of a start.
        const int result =
            sqlite3_open_v2(path.c_str(), &handle_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (handle_ != nullptr) {
            sqlite3_extended_result_codes(handle_, 1);
        }
        Check(result);
    }
    ~Database() {
        cache_.clear();
        sqlite3_close_v2(handle_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The statement for `sql` (a literal), prepared once for the life of the connection.
    Statement& Cached(const char* sql) {
        auto& statement = cache_[sql];
        if (!statement) {
            statement = std::make_unique<Statement>(*this, sql);
        }
        return *statement;
    }

    void Exec(const char* sql) { Check(sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr)); }

    std::int64_t Number(const char* sql) {
        Statement statement(*this, sql);
        const std::int64_t value = statement.Step() ? statement.IntAt(0) : 0;
        statement.Run();
        return value;
    }

    void Check(int result) {
        if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) {
            return;
        }
        const int primary = result & 0xFF;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            throw BrokenFile{};
        }
        const char* detail = handle_ != nullptr ? sqlite3_errmsg(handle_) : sqlite3_errstr(result);
        throw ECollectionStore(primary == SQLITE_BUSY || primary == SQLITE_LOCKED
                                   ? ECollectionStore::Kind::kBusy
                                   : ECollectionStore::Kind::kFailed,
                               ECollectionStore::Reason::kRefused, path_, detail);
    }

    // Brings the schema up to date; true when the file can be used.
    void Prepare() {
        // The version first: a newer file is left exactly as it is.
        const std::int64_t version = Number("PRAGMA user_version");
        if (version > kSchemaVersion) {
            throw ECollectionStore(ECollectionStore::Kind::kNewer, ECollectionStore::Reason::kNewer,
                                   path_);
        }
        // WAL: a reader never waits for the writer, and a kill loses only what was not
        // committed. NORMAL synchronisation keeps every commit across a crash of the program.
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        if (version < kSchemaVersion) {
            Check(sqlite3_create_function_v2(handle_, "id3v1_genre", 1,
                                             SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                             Id3v1GenreFunction, nullptr, nullptr, nullptr));
        }
        for (auto v = static_cast<std::size_t>(version); v < kUpgrades.size(); ++v) {
            Exec("BEGIN IMMEDIATE");
            try {
                Exec(std::string(kUpgrades[v]).c_str());
                Exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
                Exec("COMMIT");
            } catch (...) {
                sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }

    sqlite3* handle_ = nullptr;

  private:
    std::string path_;
    std::unordered_map<const char*, std::unique_ptr<Statement>> cache_;  // before handle_ closes
};

TCollectionStore::TCollectionStore(std::string path, int lock_fd)
    : path_(std::move(path)), lock_fd_(lock_fd) {}

TCollectionStore::~TCollectionStore() {
    db_.reset();
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);  // releases the lock
    }
}

std::unique_ptr<TCollectionStore> TCollectionStore::Open(const std::string& path,
                                                         TStoredCollection& stored) {
    auto failed = [&path](ECollectionStore::Reason reason) {
        return ECollectionStore(ECollectionStore::Kind::kFailed, reason, path,
                                std::strerror(errno));
    };
    if (!MakeFolders(FolderOf(path))) {
        throw failed(ECollectionStore::Reason::kNoFolder);
    }
    // A lock of its own beside the file rather than SQLite's locks, which come and go with each
    // transaction: the whole run of a window owns the collection. The kernel drops it when the
    // holder dies, however it dies.
    const int lock_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd < 0) {
        throw failed(ECollectionStore::Reason::kNoLockFile);
    }
    std::unique_ptr<TCollectionStore> store(new TCollectionStore(path, lock_fd));
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        throw ECollectionStore(ECollectionStore::Kind::kBusy, ECollectionStore::Reason::kHeld,
                               path);
    }
    // A damaged file shows as SQLite reads it: all of it is read here, the whole list and tree,
    // so a damaged page is found now rather than by a check that would read it all once more.
    try {
        store->db_ = std::make_unique<Database>(path);
        store->db_->Prepare();
        stored = store->Load();
    } catch (const BrokenFile&) {
        stored = {};
        store->db_.reset();
        store->moved_aside_ = BrokenName(path);
        if (::rename(path.c_str(), store->moved_aside_.c_str()) != 0) {
            throw failed(ECollectionStore::Reason::kNotMovedAside);
        }
        // The journal belongs to the broken file: it goes with it, or it would be replayed
        // into the new one.
        for (const char* suffix : {"-wal", "-shm"}) {
            ::rename((path + suffix).c_str(), (store->moved_aside_ + suffix).c_str());
        }
        try {
            store->db_ = std::make_unique<Database>(path);
            store->db_->Prepare();
        } catch (const BrokenFile&) {
            throw ECollectionStore(ECollectionStore::Kind::kFailed,
                                   ECollectionStore::Reason::kBrokenAgain, path);
        }
    }
    return store;
}

TStoredCollection TCollectionStore::Read(const std::string& path) {
    const auto refused = [&path](ECollectionStore::Kind kind, ECollectionStore::Reason reason,
                                 std::string detail = {}) {
        return ECollectionStore(kind, reason, path, std::move(detail));
    };
    // Opened read-only, the file is never made: a missing one is said so, not created empty.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw refused(ECollectionStore::Kind::kFailed, ECollectionStore::Reason::kReadMissing,
                      std::strerror(errno));
    }
    std::unique_ptr<TCollectionStore> store(new TCollectionStore(path, -1));
    try {
        store->db_ = std::make_unique<Database>(path, SQLITE_OPEN_READONLY);
        // The writer may hold the file for a moment as it checkpoints; a reader waits for it.
        sqlite3_busy_timeout(store->db_->handle_, 5000);
        // One read transaction: the list, the roots and the tree of one commit, whatever the
        // writer commits meanwhile (WAL keeps the reader's snapshot).
        store->db_->Exec("BEGIN");
        const std::int64_t version = store->db_->Number("PRAGMA user_version");
        if (version > kSchemaVersion) {
            throw refused(ECollectionStore::Kind::kNewer, ECollectionStore::Reason::kReadNewer);
        }
        if (version < kSchemaVersion) {
            // Bringing it up to date is a write, the owner's to make.
            throw refused(ECollectionStore::Kind::kFailed,
                          version == 0 ? ECollectionStore::Reason::kReadNotCollection
                                       : ECollectionStore::Reason::kReadOlder);
        }
        TStoredCollection stored = store->Load();
        store->db_->Exec("COMMIT");
        return stored;
    } catch (const BrokenFile&) {
        // Left as it is: the window moves a damaged file aside when it opens it.
        throw refused(ECollectionStore::Kind::kFailed, ECollectionStore::Reason::kReadDamaged);
    }
}

TStoredCollection TCollectionStore::Load() {
    {
        TStoredCollection stored;
        // Reserved from the keys' range, two seeks, rather than from a count, which would read
        // every page of the list once more: keys follow each other until files are removed. A
        // range wider than the file could hold rows for (a file edited by hand) is not believed.
        const std::int64_t low = db_->Number("SELECT min(ord) FROM files");
        const std::int64_t high = db_->Number("SELECT max(ord) FROM files");
        const std::int64_t most =
            db_->Number("PRAGMA page_count") * db_->Number("PRAGMA page_size") / 32;
        const std::uint64_t span =
            static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        if (high >= low && most > 0 && span < static_cast<std::uint64_t>(most)) {
            stored.Files.reserve(static_cast<std::size_t>(span) + 1);
        }
        Database::Statement files(
            *db_,
            "SELECT ord, path, size, mtime_ns, ctime_ns, title, artist, album, year, comment,"
            " unavailable, track, album_artist, genre, disc_title, disc, discs, tracks,"
            " compilation, plays, last_played, added, device, inode FROM files ORDER BY ord");
        // The files of a folder share its bytes from the start, in the table the list takes.
        stored.Folders = std::make_unique<TFolderTable>();
        TFolderTable& folders = *stored.Folders;
        while (files.Step()) {
            TStoredFile& file = stored.Files.emplace_back();
            file.Key = files.IntAt(0);
            file.Stamp = {files.IntAt(2), files.IntAt(3), files.IntAt(4),
                          static_cast<std::uint64_t>(files.IntAt(22)),
                          static_cast<std::uint64_t>(files.IntAt(23))};
            // The ID3v1 block stays in the file: what the tree and the panel show is the merged
            // texts, and a file read again is stored from the new read.
            // Numbers past an int are no tag's: the entry keeps small ones alone.
            const auto number = [&files](int column) {
                return static_cast<int>(std::clamp<std::int64_t>(files.IntAt(column), 0, 0xFFFF));
            };
            file.Track =
                TTrackEntry(files.ViewAt(1), files.ViewAt(5), files.ViewAt(6), files.ViewAt(7),
                            files.ViewAt(8), files.ViewAt(9), static_cast<int>(files.IntAt(11)),
                            TAlbumFacts{files.ViewAt(12), files.ViewAt(13), files.ViewAt(14),
                                        number(15), number(16), number(17), files.IntAt(18) != 0},
                            &folders);
            file.Track.SetUnavailable(files.IntAt(10) != 0);
            // NULL reads as 0: not known.
            file.Track.SetStats({static_cast<std::uint32_t>(
                                     std::clamp<std::int64_t>(files.IntAt(19), 0, UINT32_MAX)),
                                 files.IntAt(20), files.IntAt(21)});
        }
        Database::Statement roots(*db_, "SELECT path, own_device FROM roots ORDER BY ord");
        while (roots.Step()) {
            stored.Roots.push_back({roots.BytesAt(0), roots.IntAt(1) != 0});
        }
        Database::Statement pages(*db_, "SELECT folder, page FROM folder_pages");
        while (pages.Step()) {
            // A name this program does not know (a newer one wrote it) leaves the folder judged.
            if (const auto page = CodePageByName(pages.ViewAt(1))) {
                stored.FolderPages.emplace_back(pages.BytesAt(0), *page);
            }
        }
        Database::Statement grouping(*db_,
                                     "SELECT value FROM properties WHERE name='tree_grouping'");
        if (grouping.Step()) {
            stored.TreeGrouping = grouping.BytesAt(0);
        }
        Database::Statement originals(
            *db_,
            "SELECT file, length(id3v2) + length(id3v1), size, mtime_ns, ctime_ns"
            " FROM tag_originals");
        while (originals.Step()) {
            stored.Originals.push_back(
                {originals.IntAt(0),
                 {originals.IntAt(2), originals.IntAt(3), originals.IntAt(4)},
                 originals.IntAt(1)});
        }
        Database::Statement queue(*db_, "SELECT path FROM queue ORDER BY place");
        while (queue.Step()) {
            stored.Queue.push_back(queue.BytesAt(0));
        }
        Database::Statement playlists(*db_, "SELECT id, name FROM playlists ORDER BY place, id");
        while (playlists.Step()) {
            stored.Playlists.push_back({playlists.IntAt(0), playlists.BytesAt(1), {}});
        }
        if (!stored.Playlists.empty()) {
            Database::Statement entries(
                *db_,
                "SELECT playlist, path, text, title, performer, album, duration_ms"
                " FROM playlist_entries ORDER BY playlist, place");
            // Both by id: one pass puts each entry in its playlist.
            std::vector<TStoredPlaylist*> by_id;
            for (TStoredPlaylist& playlist : stored.Playlists) {
                by_id.push_back(&playlist);
            }
            std::sort(by_id.begin(), by_id.end(),
                      [](const auto* a, const auto* b) { return a->Id < b->Id; });
            auto next = by_id.begin();
            while (entries.Step()) {
                const std::int64_t id = entries.IntAt(0);
                while (next != by_id.end() && (*next)->Id < id) {
                    ++next;
                }
                if (next == by_id.end() || (*next)->Id != id) {
                    continue;  // an entry of no playlist, from a file edited by hand
                }
                (*next)->Entries.push_back(
                    {entries.BytesAt(1), entries.BytesAt(3), entries.BytesAt(4), entries.BytesAt(5),
                     std::max<std::int64_t>(entries.IntAt(6), -1), entries.BytesAt(2)});
            }
        }
        // Reserved: the rows are large, and a vector grown twice over holds the old rows and the
        // new ones at once, the start's largest moment. The nodes' pages are few to count.
        stored.Tree.reserve(static_cast<std::size_t>(db_->Number("SELECT count(*) FROM nodes")));
        Database::Statement nodes(*db_,
                                  "SELECT id, parent, text, file, expanded FROM nodes ORDER BY id");
        while (nodes.Step()) {
            const std::int64_t id = nodes.IntAt(0);
            const std::int64_t parent = nodes.IntAt(1);
            // Ids out of the tree's range are handed on as 0, which the tree refuses.
            auto id_of = [](std::int64_t v) { return v > 0 ? static_cast<TNodeId>(v) : 0u; };
            stored.Tree.push_back(
                {id_of(id), parent == 0 ? 0u : id_of(parent),
                 nodes.IsNull(2) ? std::nullopt : std::optional<std::string>(nodes.BytesAt(2)),
                 nodes.IsNull(3) ? -1 : nodes.IntAt(3), nodes.IntAt(4) != 0});
        }
        return stored;
    }
}

namespace {

template <typename Work>
void Guarded(const std::string& path, const Work& work) {
    try {
        work();
    } catch (const BrokenFile&) {
        throw ECollectionStore(ECollectionStore::Kind::kFailed, ECollectionStore::Reason::kDamaged,
                               path);
    }
}

}  // namespace

void TCollectionStore::Begin() {
    Guarded(path_, [&] { db_->Exec("BEGIN IMMEDIATE"); });
}

void TCollectionStore::Commit() {
    Guarded(path_, [&] { db_->Exec("COMMIT"); });
}

void TCollectionStore::Rollback() noexcept {
    if (db_ && sqlite3_get_autocommit(db_->handle_) == 0) {
        sqlite3_exec(db_->handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

namespace {

// Binds what a files row holds of a file's read, from column 2 on: the stamp, the ID3v1 block,
// the merged texts and what the tags say of the album.
template <typename Statement>
void BindRead(Statement& statement, const TFileStamp& stamp, const TTrackRecord& record) {
    statement.Int(2, stamp.Size).Int(3, stamp.ModifiedNs).Int(4, stamp.ChangedNs);
    if (record.HasId3v1) {
        const auto block = TagBlockOf(record.Tag);
        statement.Blob(5,
                       std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    } else {
        statement.Null(5);
    }
    statement.Text(6, record.Title)
        .Text(7, record.Artist)
        .Text(8, record.Album)
        .Text(9, record.Year)
        .Text(10, record.Comment)
        .Int(11, record.Track)
        .Text(12, record.AlbumArtist)
        .Text(13, record.Genre)
        .Text(14, record.DiscTitle)
        .Int(15, record.Disc)
        .Int(16, record.Discs)
        .Int(17, record.Tracks)
        .Int(18, record.Compilation ? 1 : 0)
        .Int(19, static_cast<std::int64_t>(stamp.Device))
        .Int(20, static_cast<std::int64_t>(stamp.Inode));
}

}  // namespace

void TCollectionStore::PutFile(std::int64_t key, const TFileStamp& stamp,
                               const TTrackRecord& record, std::int64_t added) {
    Guarded(path_, [&] {
        Database::Statement& put = db_->Cached(
            "INSERT INTO files(path, size, mtime_ns, ctime_ns, id3v1, title, artist, album, year,"
            " comment, track, album_artist, genre, disc_title, disc, discs, tracks, compilation,"
            " device, inode, ord, added) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11,"
            " ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)");
        put.Blob(1, record.FileName());
        BindRead(put, stamp, record);
        put.Int(21, key);
        if (added > 0) {
            put.Int(22, added);
        } else {
            put.Null(22);
        }
        put.Run();
    });
}

void TCollectionStore::PutMissingFile(std::int64_t key, const std::string& path,
                                      std::int64_t added) {
    TTrackRecord record;
    record.Tag.FileName = path;
    PutFile(key, TFileStamp{}, record, added);
}

void TCollectionStore::RecordPlay(std::int64_t key, std::int64_t when) {
    Guarded(path_, [&] {
        db_->Cached("UPDATE files SET plays=plays+1, last_played=?2 WHERE ord=?1")
            .Int(1, key)
            .Int(2, when)
            .Run();
    });
}

void TCollectionStore::UpdateFile(std::int64_t key, const TFileStamp& stamp,
                                  const TTrackRecord& record) {
    Guarded(path_, [&] {
        Database::Statement& update = db_->Cached(
            "UPDATE files SET size=?2, mtime_ns=?3, ctime_ns=?4, id3v1=?5, title=?6, artist=?7,"
            " album=?8, year=?9, comment=?10, track=?11, album_artist=?12, genre=?13,"
            " disc_title=?14, disc=?15, discs=?16, tracks=?17, compilation=?18, device=?19,"
            " inode=?20, path=?21, unavailable=0 WHERE ord=?1");
        update.Int(1, key);
        BindRead(update, stamp, record);
        update.Blob(21, record.FileName()).Run();
    });
}

void TCollectionStore::SetFileIdentity(std::int64_t key, const TFileStamp& stamp) {
    Guarded(path_, [&] {
        db_->Cached("UPDATE files SET device=?2, inode=?3 WHERE ord=?1")
            .Int(1, key)
            .Int(2, static_cast<std::int64_t>(stamp.Device))
            .Int(3, static_cast<std::int64_t>(stamp.Inode))
            .Run();
    });
}

void TCollectionStore::RemoveFile(std::int64_t key) {
    Guarded(path_, [&] {
        db_->Cached("DELETE FROM files WHERE ord=?1").Int(1, key).Run();
        DropOriginal(key);
    });
}

namespace {

// Never a null pointer: SQLite binds that as NULL, where an empty blob says "no such tag".
std::string_view AsChars(std::span<const std::uint8_t> bytes) {
    return bytes.empty()
               ? std::string_view("", 0)
               : std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void TCollectionStore::KeepOriginal(std::int64_t key, std::span<const std::uint8_t> id3v2,
                                    std::span<const std::uint8_t> id3v1,
                                    const TFileStamp& written) {
    // The first change's bytes stay: a later change only moves the stamp written.
    Guarded(path_, [&] {
        db_->Cached(
               "INSERT INTO tag_originals(file, id3v2, id3v1, size, mtime_ns, ctime_ns)"
               " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(file) DO UPDATE SET"
               " size=excluded.size, mtime_ns=excluded.mtime_ns, ctime_ns=excluded.ctime_ns")
            .Int(1, key)
            .Blob(2, AsChars(id3v2))
            .Blob(3, AsChars(id3v1))
            .Int(4, written.Size)
            .Int(5, written.ModifiedNs)
            .Int(6, written.ChangedNs)
            .Run();
    });
}

std::optional<TStoredOriginalTags> TCollectionStore::Original(std::int64_t key) {
    std::optional<TStoredOriginalTags> found;
    Guarded(path_, [&] {
        Database::Statement& read =
            db_->Cached("SELECT id3v2, id3v1 FROM tag_originals WHERE file=?1");
        read.Int(1, key);
        if (read.Step()) {
            const auto bytes = [&read](int column) {
                const std::string_view view = read.ViewAt(column);
                return std::vector<std::uint8_t>(view.begin(), view.end());
            };
            found = TStoredOriginalTags{bytes(0), bytes(1)};
            read.Run();
        }
    });
    return found;
}

void TCollectionStore::DropOriginal(std::int64_t key) {
    Guarded(path_,
            [&] { db_->Cached("DELETE FROM tag_originals WHERE file=?1").Int(1, key).Run(); });
}

void TCollectionStore::ClearOriginals() {
    Guarded(path_, [&] { db_->Exec("DELETE FROM tag_originals"); });
}

void TCollectionStore::SetFileUnavailable(std::int64_t key, bool unavailable) {
    Guarded(path_, [&] {
        db_->Cached("UPDATE files SET unavailable=?2 WHERE ord=?1")
            .Int(1, key)
            .Int(2, unavailable ? 1 : 0)
            .Run();
    });
}

void TCollectionStore::SetFolderPage(const std::string& folder, std::optional<TCodePage> page) {
    Guarded(path_, [&] {
        if (page) {
            db_->Cached("INSERT OR REPLACE INTO folder_pages(folder, page) VALUES(?1, ?2)")
                .Blob(1, folder)
                .Text(2, CodePageName(*page))
                .Run();
        } else {
            db_->Cached("DELETE FROM folder_pages WHERE folder=?1").Blob(1, folder).Run();
        }
    });
}

void TCollectionStore::AddRoot(const TCollectionRoot& root) {
    Guarded(path_, [&] {
        Database::Statement add(*db_,
                                "INSERT OR IGNORE INTO roots(path, own_device) VALUES(?1, ?2)");
        add.Blob(1, root.Path).Int(2, root.OwnDevice ? 1 : 0).Run();
    });
}

void TCollectionStore::SetRootOwnDevice(const std::string& path, bool own) {
    Guarded(path_, [&] {
        Database::Statement set(*db_, "UPDATE roots SET own_device=?2 WHERE path=?1");
        set.Blob(1, path).Int(2, own ? 1 : 0).Run();
    });
}

void TCollectionStore::RemoveRoot(const std::string& path) {
    Guarded(path_, [&] {
        Database::Statement remove(*db_, "DELETE FROM roots WHERE path=?1");
        remove.Blob(1, path).Run();
    });
}

void TCollectionStore::PutNode(const TTreeNodeRow& row) {
    Guarded(path_, [&] {
        Database::Statement& put = db_->Cached(
            "INSERT OR REPLACE INTO nodes(id, parent, text, file, expanded)"
            " VALUES(?1, ?2, ?3, ?4, ?5)");
        put.Int(1, static_cast<std::int64_t>(row.Id)).Int(2, static_cast<std::int64_t>(row.Parent));
        if (row.Text) {
            put.Text(3, *row.Text);
        } else {
            put.Null(3);
        }
        if (row.File >= 0) {
            put.Int(4, row.File);
        } else {
            put.Null(4);
        }
        put.Int(5, row.Expanded ? 1 : 0).Run();
    });
}

void TCollectionStore::RemoveNode(TNodeId id) {
    Guarded(path_, [&] {
        db_->Cached("DELETE FROM nodes WHERE id=?1").Int(1, static_cast<std::int64_t>(id)).Run();
    });
}

void TCollectionStore::SetNodeText(TNodeId id, const std::optional<std::string>& text) {
    Guarded(path_, [&] {
        Database::Statement& update = db_->Cached("UPDATE nodes SET text=?2 WHERE id=?1");
        update.Int(1, static_cast<std::int64_t>(id));
        if (text) {
            update.Text(2, *text);
        } else {
            update.Null(2);
        }
        update.Run();
    });
}

void TCollectionStore::SetNodeExpanded(TNodeId id, bool expanded) {
    Guarded(path_, [&] {
        db_->Cached("UPDATE nodes SET expanded=?2 WHERE id=?1")
            .Int(1, static_cast<std::int64_t>(id))
            .Int(2, expanded ? 1 : 0)
            .Run();
    });
}

void TCollectionStore::WriteTree(const std::vector<TTreeNodeRow>& rows) {
    Guarded(path_, [&] {
        db_->Exec("DELETE FROM nodes");
        for (const TTreeNodeRow& row : rows) {
            PutNode(row);
        }
    });
}

void TCollectionStore::SetTreeGrouping(const std::string& grouping) {
    Guarded(path_, [&] {
        db_->Cached("INSERT OR REPLACE INTO properties(name, value) VALUES('tree_grouping', ?1)")
            .Text(1, grouping)
            .Run();
    });
}

void TCollectionStore::SetQueue(const std::vector<std::string>& paths) {
    Guarded(path_, [&] {
        db_->Exec("DELETE FROM queue");
        Database::Statement& put = db_->Cached("INSERT INTO queue(place, path) VALUES(?1, ?2)");
        std::int64_t place = 0;
        for (const std::string& path : paths) {
            put.Int(1, place++).Blob(2, path).Run();
        }
    });
}

void TCollectionStore::PutPlaylist(const TStoredPlaylist& playlist, std::int64_t place) {
    Guarded(path_, [&] {
        db_->Cached("INSERT OR REPLACE INTO playlists(id, place, name) VALUES(?1, ?2, ?3)")
            .Int(1, playlist.Id)
            .Int(2, place)
            .Text(3, playlist.Name)
            .Run();
        SetPlaylistEntries(playlist.Id, playlist.Entries);
    });
}

void TCollectionStore::SetPlaylistName(std::int64_t id, const std::string& name) {
    Guarded(path_, [&] {
        db_->Cached("UPDATE playlists SET name=?2 WHERE id=?1").Int(1, id).Text(2, name).Run();
    });
}

void TCollectionStore::SetPlaylistEntries(std::int64_t id,
                                          const std::vector<TStoredPlaylistEntry>& entries) {
    Guarded(path_, [&] {
        db_->Cached("DELETE FROM playlist_entries WHERE playlist=?1").Int(1, id).Run();
        Database::Statement& put = db_->Cached(
            "INSERT INTO playlist_entries(playlist, place, path, text, title, performer, album,"
            " duration_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        std::int64_t place = 0;
        for (const TStoredPlaylistEntry& entry : entries) {
            put.Int(1, id).Int(2, place++).Blob(3, entry.Path);
            if (entry.Path.empty()) {
                put.Blob(4, entry.Text);
            } else {
                put.Null(4);
            }
            put.Text(5, entry.Title)
                .Text(6, entry.Performer)
                .Text(7, entry.Album)
                .Int(8, entry.DurationMs)
                .Run();
        }
    });
}

void TCollectionStore::RemovePlaylist(std::int64_t id) {
    Guarded(path_, [&] {
        db_->Cached("DELETE FROM playlist_entries WHERE playlist=?1").Int(1, id).Run();
        db_->Cached("DELETE FROM playlists WHERE id=?1").Int(1, id).Run();
    });
}

void TCollectionStore::ClearAll() {
    // The folders' code pages stay: they are the user's word on files that may be added again.
    // The playlists stay, as the queue does: the user made them, of paths.
    Guarded(path_, [&] {
        db_->Exec(
            "DELETE FROM files; DELETE FROM roots; DELETE FROM nodes; DELETE FROM tag_originals;");
    });
}

}  // namespace mp3skelno
