#include "metadata/tag_journal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "metadata/file_handle.h"

namespace mp3skelno {
namespace {

// An entry: the magic, the length of the body, the body (the number of files, then for each the
// path's length and bytes, the file's size, the number of ranges, each range's offset, length,
// old bytes and new bytes), then the FNV-1a of everything before it. All numbers little-endian.
// A checksum that does not match is an entry cut while it was written. The bytes after it are
// those of earlier, longer entries.
constexpr std::string_view kMagic = "SKTAGJ03";
// The entry of one file, without the number of files: what the writer wrote before batches.
// Still read, so that a write cut under the program before it is put back.
constexpr std::string_view kOneFileMagic = "SKTAGJ02";
constexpr std::string_view kEntryPrefix = "entry-";
// A closed entry's file starts with these in place of the magic; so does no entry at all.
constexpr std::array<std::uint8_t, 8> kClosed{};
// Names tried for a new journal file before the folder is taken to refuse them.
constexpr int kMakeAttempts = 8;
// A bound against an entry that claims more than any tag (the largest ID3v2 tag is 256 MiB).
constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{1} << 30;
// The size an entry of a whole write's copy gives: no file has it.
constexpr std::int64_t kCopySize = -1;

void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

class TEntryReader {
  public:
    explicit TEntryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Number(std::uint64_t& value, int count) {
        if (bytes_.size() - at_ < static_cast<std::size_t>(count)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < count; ++i) {
            value |= std::uint64_t{bytes_[at_ + static_cast<std::size_t>(i)]} << (8 * i);
        }
        at_ += static_cast<std::size_t>(count);
        return true;
    }
    bool Bytes(std::uint64_t count, std::span<const std::uint8_t>& out) {
        if (bytes_.size() - at_ < count) {
            return false;
        }
        out = bytes_.subspan(at_, count);
        at_ += count;
        return true;
    }
    std::size_t Position() const { return at_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

struct TEntry {
    std::string Path;
    std::int64_t Size = 0;
    std::vector<TJournalRange> Ranges;
};

// An idle journal file: its entry closed, or none written yet.
bool IsIdle(std::span<const std::uint8_t> bytes) {
    return bytes.size() < kClosed.size() ||
           std::equal(kClosed.begin(), kClosed.end(), bytes.begin());
}

// One file's part of an entry's body.
std::optional<TEntry> ParseFile(TEntryReader& reader) {
    TEntry entry;
    std::uint64_t length = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::span<const std::uint8_t> path;
    if (!reader.Number(length, 4) || !reader.Bytes(length, path) || !reader.Number(size, 8) ||
        !reader.Number(count, 4)) {
        return std::nullopt;
    }
    entry.Path.assign(path.begin(), path.end());
    entry.Size = static_cast<std::int64_t>(size);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t offset = 0;
        std::uint64_t range = 0;
        std::span<const std::uint8_t> old_bytes;
        std::span<const std::uint8_t> new_bytes;
        if (!reader.Number(offset, 8) || !reader.Number(range, 4) ||
            !reader.Bytes(range, old_bytes) || !reader.Bytes(range, new_bytes) ||
            offset + range > size) {
            return std::nullopt;
        }
        entry.Ranges.push_back({static_cast<std::int64_t>(offset),
                                {old_bytes.begin(), old_bytes.end()},
                                {new_bytes.begin(), new_bytes.end()}});
    }
    return entry;
}

std::optional<std::vector<TEntry>> ParseEntry(std::span<const std::uint8_t> bytes) {
    TEntryReader head(bytes);
    std::span<const std::uint8_t> magic_bytes;
    std::uint64_t body_length = 0;
    if (!head.Bytes(kMagic.size(), magic_bytes)) {
        return std::nullopt;
    }
    const std::string_view magic(reinterpret_cast<const char*>(magic_bytes.data()),
                                 magic_bytes.size());
    if ((magic != kMagic && magic != kOneFileMagic) || !head.Number(body_length, 8) ||
        bytes.size() - head.Position() < body_length ||
        bytes.size() - head.Position() - body_length < 8) {
        return std::nullopt;
    }
    const auto body = bytes.first(head.Position() + body_length);
    TEntryReader sum(bytes.subspan(body.size(), 8));
    std::uint64_t checksum = 0;
    if (!sum.Number(checksum, 8) || checksum != Fnv1a64(body)) {
        return std::nullopt;
    }
    TEntryReader reader(body.subspan(head.Position()));
    std::uint64_t files = 1;
    if (magic == kMagic && !reader.Number(files, 4)) {
        return std::nullopt;
    }
    std::vector<TEntry> entries;
    for (std::uint64_t i = 0; i < files; ++i) {
        auto entry = ParseFile(reader);
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::string SystemReason(int error) {
    return std::system_category().message(error);
}

TJournalRecovery Recover(const TEntry& entry) {
    TJournalRecovery done{entry.Path, TJournalRecovery::Outcome::kRestored, {}};
    if (entry.Size == kCopySize) {
        // Gone already when the rename was done, or the copy never got its first byte.
        done.What = TJournalRecovery::Outcome::kCopyRemoved;
        RemoveFile(entry.Path);
        return done;
    }
    const TFileHandle file(entry.Path, TFileHandle::Access::kReadWrite);
    if (!file.IsOpen()) {
        done.What = TJournalRecovery::Outcome::kFileGone;
        done.Reason = file.Reason();
        return done;
    }
    if (file.Size() != entry.Size) {
        done.What = TJournalRecovery::Outcome::kLeftAlone;
        return done;
    }
    // Only a file each of whose bytes is the old or the new one is this write's, cut: anything
    // else was changed by someone since, and old bytes written into it would damage it.
    bool untouched = true;
    std::vector<std::uint8_t> now;
    for (const TJournalRange& range : entry.Ranges) {
        now.resize(range.Old.size());
        if (file.ReadAt(range.Offset, now) != std::ssize(now)) {
            done.What = TJournalRecovery::Outcome::kFailed;
            done.Reason = SystemReason(errno);
            return done;
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] != range.Old[i] && now[i] != range.New[i]) {
                done.What = TJournalRecovery::Outcome::kLeftAlone;
                return done;
            }
        }
        untouched = untouched && now == range.Old;
    }
    if (untouched) {
        done.What = TJournalRecovery::Outcome::kUntouched;
        return done;
    }
    for (const TJournalRange& range : entry.Ranges) {
        if (!file.WriteAt(range.Offset, range.Old)) {
            done.What = TJournalRecovery::Outcome::kFailed;
            done.Reason = SystemReason(errno);
            return done;
        }
    }
    if (!file.Sync()) {
        done.What = TJournalRecovery::Outcome::kFailed;
        done.Reason = SystemReason(errno);
    }
    return done;
}

}  // namespace

std::string ProgramDataFolder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') {
        return std::string(data_home) + "/mp3skelno";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/mp3skelno";
}

struct TTagJournalEntry::TFile {
    std::string Folder;
    std::string Name;
    std::unique_ptr<TFileHandle> Handle;
};

namespace {

using TJournalFile = TTagJournalEntry::TFile;

// The program's idle journal files, each locked by its open handle. A child made by fork shares
// its parent's handles, and with them the locks: it makes files of its own, or its entries would
// look live to its parent's recovery after it is killed.
class TJournalFiles {
  public:
    static TJournalFiles& Program() {
        static TJournalFiles files;
        return files;
    }
    ~TJournalFiles() { Release(); }

    // An idle file of `folder`, made when there is none; none, with errno set, when it cannot
    // be made.
    std::unique_ptr<TJournalFile> Take(const std::string& folder) {
        {
            const std::lock_guard lock(mutex_);
            ForgetInherited();
            for (auto it = idle_.begin(); it != idle_.end();) {
                if ((*it)->Folder != folder) {
                    ++it;
                    continue;
                }
                std::unique_ptr<TJournalFile> file = std::move(*it);
                it = idle_.erase(it);
                // A folder removed (and perhaps made again) takes its files' names with it.
                if (file->Handle->IsLinked()) {
                    return file;
                }
            }
        }
        return Make(folder);
    }

    void Give(std::unique_ptr<TJournalFile> file) {
        const std::lock_guard lock(mutex_);
        ForgetInherited();
        idle_.push_back(std::move(file));
    }

    void Release() {
        const std::lock_guard lock(mutex_);
        ForgetInherited();
        for (const auto& file : idle_) {
            RemoveFile(file->Name);  // not synced: a name back after a power loss is an idle file
        }
        idle_.clear();
    }

  private:
    void ForgetInherited() {
        if (owner_ != ::getpid()) {
            idle_.clear();
            owner_ = ::getpid();
        }
    }

    static std::unique_ptr<TJournalFile> Make(const std::string& folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
            auto file = std::make_unique<TJournalFile>();
            file->Folder = folder;
            file->Name = folder + "/" + std::string(kEntryPrefix) + "XXXXXX";
            file->Handle = std::make_unique<TFileHandle>(file->Name, TFileHandle::TCreateUnique{});
            if (!file->Handle->IsOpen()) {
                errno = file->Handle->OpenErrno();
                return nullptr;
            }
            // A recovery that opened the new file before it was locked takes it for the idle
            // file of a program gone, and removes it: a file without a name is given up. A file
            // system without locks leaves the journal as safe as one without them can be.
            if ((!file->Handle->TryLock() && errno == EWOULDBLOCK) || !file->Handle->IsLinked()) {
                continue;
            }
            // The name must outlast a power loss as the entries written into the file will.
            if (!SyncFolder(folder)) {
                const int error = errno;
                RemoveFile(file->Name);
                errno = error;
                return nullptr;
            }
            return file;
        }
        errno = EEXIST;
        return nullptr;
    }

    std::mutex mutex_;
    pid_t owner_ = 0;
    std::vector<std::unique_ptr<TJournalFile>> idle_;
};

}  // namespace

TTagJournalEntry::TTagJournalEntry(std::unique_ptr<TFile> file) : file_(std::move(file)) {}

TTagJournalEntry::~TTagJournalEntry() = default;

namespace {

std::vector<std::uint8_t> EntryBytes(std::span<const TJournalFileWrite> files) {
    std::vector<std::uint8_t> body;
    PutNumber(body, files.size(), 4);
    for (const TJournalFileWrite& file : files) {
        PutNumber(body, file.Path.size(), 4);
        body.insert(body.end(), file.Path.begin(), file.Path.end());
        PutNumber(body, static_cast<std::uint64_t>(file.Size), 8);
        PutNumber(body, file.Ranges.size(), 4);
        for (const TJournalRange& range : file.Ranges) {
            PutNumber(body, static_cast<std::uint64_t>(range.Offset), 8);
            PutNumber(body, range.Old.size(), 4);
            body.insert(body.end(), range.Old.begin(), range.Old.end());
            body.insert(body.end(), range.New.begin(), range.New.end());
        }
    }
    std::vector<std::uint8_t> bytes(kMagic.begin(), kMagic.end());
    PutNumber(bytes, body.size(), 8);
    bytes.insert(bytes.end(), body.begin(), body.end());
    PutNumber(bytes, Fnv1a64(bytes), 8);
    return bytes;
}

}  // namespace

std::unique_ptr<TTagJournalEntry> TTagJournalEntry::Start(const std::string& folder,
                                                          std::span<const TJournalFileWrite> files,
                                                          bool synced) {
    const std::vector<std::uint8_t> bytes = EntryBytes(files);
    std::unique_ptr<TFile> file = TJournalFiles::Program().Take(folder);
    if (!file) {
        return nullptr;
    }
    // Only the data is synced: the file's name lasts since it was made, and its times are read
    // by nobody. A failed write leaves a cut entry or one that guards no write yet; the file is
    // let go, for the next start to remove.
    if (!file->Handle->WriteAt(0, bytes) || (synced && !file->Handle->SyncData())) {
        const int error = errno;
        file.reset();
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<TTagJournalEntry>(new TTagJournalEntry(std::move(file)));
}

std::unique_ptr<TTagJournalEntry> TTagJournalEntry::Open(const std::string& folder,
                                                         const std::string& path,
                                                         std::int64_t file_size,
                                                         std::span<const TJournalRange> ranges) {
    // The entry must outlast a power loss before the first byte of the file is written: only
    // then can a cut write be taken back.
    const TJournalFileWrite write{path, file_size, {ranges.begin(), ranges.end()}};
    return Start(folder, std::span(&write, 1), true);
}

std::unique_ptr<TTagJournalEntry> TTagJournalEntry::OpenMany(
    const std::string& folder, std::span<const TJournalFileWrite> files) {
    return Start(folder, files, true);
}

std::unique_ptr<TTagJournalEntry> TTagJournalEntry::OpenCopy(const std::string& folder,
                                                             const std::string& copy_path) {
    // Not synced: the original is never written, so the entry only spares the folder a hidden
    // copy after a kill, which it does from the page cache. A power loss may lose the entry and
    // leave the copy; it never costs the original a byte.
    const TJournalFileWrite write{copy_path, kCopySize, {}};
    return Start(folder, std::span(&write, 1), false);
}

bool TTagJournalEntry::LeaveOpenFor(std::span<const TJournalFileWrite> files) {
    if (!file_) {
        return false;
    }
    // Written over the entry in place: a kill while it is written leaves a cut entry, which the
    // recovery takes for one that guarded no write; the files named stay as the failed put-back
    // left them, as they would without the journal.
    const std::vector<std::uint8_t> bytes = EntryBytes(files);
    const bool done = file_->Handle->WriteAt(0, bytes) && file_->Handle->SyncData();
    file_.reset();
    return done;
}

bool TTagJournalEntry::Close() {
    // The mark is not synced: a power loss before the next sync of the file (the next entry's)
    // may bring the entry back, and the file then still holds the new bytes (synced before
    // this), which the recovery takes back to the old: the file is one of the two it may be.
    // A sync here would add one to every write for that alone.
    if (!file_ || !file_->Handle->WriteAt(0, kClosed)) {
        return false;  // the entry stays open, and the file is let go with this
    }
    TJournalFiles::Program().Give(std::move(file_));
    return true;
}

void ReleaseTagJournals() {
    TJournalFiles::Program().Release();
}

std::vector<TJournalRecovery> RecoverTagJournal(const std::string& folder) {
    std::vector<TJournalRecovery> done;
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(kEntryPrefix)) {
            names.push_back(item.path().string());
        }
    }
    bool removed = false;
    for (const std::string& name : names) {
        const TFileHandle handle(name);
        if (!handle.IsOpen() || static_cast<std::uint64_t>(handle.Size()) > kMaxEntryBytes) {
            continue;
        }
        // A live program's journal (this one's too) is locked: its open entry guards a write
        // under way. A file whose name went while this waited was settled by another recovery.
        if ((!handle.TryLock() && errno == EWOULDBLOCK) || !handle.IsLinked()) {
            continue;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(handle.Size()));
        if (handle.ReadAt(0, bytes) != std::ssize(bytes)) {
            continue;
        }
        if (IsIdle(bytes)) {
            removed = RemoveFile(name) || removed;
            continue;
        }
        const auto entries = ParseEntry(bytes);
        std::vector<TJournalRecovery> recovered;
        if (!entries) {
            recovered.push_back({{}, TJournalRecovery::Outcome::kUnfinished, {}});
        } else {
            for (const TEntry& entry : *entries) {
                recovered.push_back(Recover(entry));
            }
        }
        // Removed while still locked, so that a recovery waiting for the lock finds no name. An
        // entry with a file not yet put back stays whole: its files put back now read as
        // untouched next time.
        if (std::none_of(recovered.begin(), recovered.end(), [](const TJournalRecovery& r) {
                return r.What == TJournalRecovery::Outcome::kFailed;
            })) {
            removed = RemoveFile(name) || removed;
        }
        done.insert(done.end(), std::make_move_iterator(recovered.begin()),
                    std::make_move_iterator(recovered.end()));
    }
    if (removed) {
        SyncFolder(folder);
    }
    return done;
}

}  // namespace mp3skelno
