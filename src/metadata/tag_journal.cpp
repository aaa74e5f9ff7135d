#include "metadata/tag_journal.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "metadata/file_handle.h"

namespace mp3skelno {
namespace {

// An entry: the magic, the path's length and bytes, the file's size, the number of ranges, each
// range's offset, length, old bytes and new bytes, then the FNV-1a of everything before it. All
// numbers little-endian. A checksum that does not match is an entry cut while it was written.
constexpr std::string_view kMagic = "SKTAGJ01";
constexpr std::string_view kEntryPrefix = "entry-";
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

std::optional<TEntry> ParseEntry(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMagic.size() + 8 ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    const auto body = bytes.first(bytes.size() - 8);
    TEntryReader sum(bytes.subspan(body.size()));
    std::uint64_t checksum = 0;
    if (!sum.Number(checksum, 8) || checksum != Fnv1a64(body)) {
        return std::nullopt;
    }
    TEntryReader reader(body.subspan(kMagic.size()));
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

bool TTagJournalEntry::Write(const std::string& folder, const std::string& path,
                             std::int64_t file_size, std::span<const TJournalRange> ranges,
                             bool synced, std::string& name) {
    std::vector<std::uint8_t> bytes(kMagic.begin(), kMagic.end());
    PutNumber(bytes, path.size(), 4);
    bytes.insert(bytes.end(), path.begin(), path.end());
    PutNumber(bytes, static_cast<std::uint64_t>(file_size), 8);
    PutNumber(bytes, ranges.size(), 4);
    for (const TJournalRange& range : ranges) {
        PutNumber(bytes, static_cast<std::uint64_t>(range.Offset), 8);
        PutNumber(bytes, range.Old.size(), 4);
        bytes.insert(bytes.end(), range.Old.begin(), range.Old.end());
        bytes.insert(bytes.end(), range.New.begin(), range.New.end());
    }
    PutNumber(bytes, Fnv1a64(bytes), 8);

    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    name = folder + "/" + std::string(kEntryPrefix) + "XXXXXX";
    const TFileHandle entry(name, TFileHandle::TCreateUnique{});
    if (!entry.IsOpen()) {
        errno = entry.OpenErrno();
        return false;
    }
    if (!entry.WriteAt(0, bytes) || (synced && (!entry.Sync() || !SyncFolder(folder)))) {
        const int error = errno;
        RemoveFile(name);
        errno = error;
        return false;
    }
    return true;
}

std::unique_ptr<TTagJournalEntry> TTagJournalEntry::Open(const std::string& folder,
                                                         const std::string& path,
                                                         std::int64_t file_size,
                                                         std::span<const TJournalRange> ranges) {
    // The entry and its name must outlast a power loss before the first byte of the file is
    // written: only then can a cut write be taken back.
    std::string name;
    if (!Write(folder, path, file_size, ranges, true, name)) {
        return nullptr;
    }
    return std::unique_ptr<TTagJournalEntry>(new TTagJournalEntry(folder, std::move(name)));
}

std::unique_ptr<TTagJournalEntry> TTagJournalEntry::OpenCopy(const std::string& folder,
                                                             const std::string& copy_path) {
    // Not synced: the original is never written, so the entry only spares the folder a hidden
    // copy after a kill, which it does from the page cache. A power loss may lose the entry and
    // leave the copy; it never costs the original a byte. Two syncs a file saved.
    std::string name;
    if (!Write(folder, copy_path, kCopySize, {}, false, name)) {
        return nullptr;
    }
    return std::unique_ptr<TTagJournalEntry>(new TTagJournalEntry(folder, std::move(name)));
}

bool TTagJournalEntry::Close() {
    // The removal is not synced: a power loss before the next sync of the folder (the next
    // entry's) brings the entry back, and the file then still holds the new bytes (synced before
    // this), which the recovery takes back to the old: the file is one of the two it may be.
    // A sync here would add one to every write for that alone.
    return RemoveFile(name_);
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
    for (const std::string& name : names) {
        const TFileHandle handle(name);
        if (!handle.IsOpen() || static_cast<std::uint64_t>(handle.Size()) > kMaxEntryBytes) {
            continue;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(handle.Size()));
        if (handle.ReadAt(0, bytes) != std::ssize(bytes)) {
            continue;
        }
        const auto entry = ParseEntry(bytes);
        TJournalRecovery recovery;
        if (!entry) {
            recovery.What = TJournalRecovery::Outcome::kUnfinished;
        } else {
            recovery = Recover(*entry);
        }
        if (recovery.What != TJournalRecovery::Outcome::kFailed) {
            RemoveFile(name);
        }
        done.push_back(std::move(recovery));
    }
    if (!done.empty()) {
        SyncFolder(folder);
    }
    return done;
}

}  // namespace mp3skelno
