#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mp3skelno {

// Why a file could not be read whole: it could not be opened, a read failed, or it ended before
// the size it had when opened (it shrank while it was read). The core says no sentence: the
// window and the tool word the kind in their languages, with the path and the system's reason.
struct TFileError {
    enum class Kind { kNone, kOpen, kRead, kShrank };
    Kind What = Kind::kNone;
    std::string Path;    // empty for kShrank: the reader that finds it knows no path
    std::string Reason;  // the system's reason ("No such file or directory", "Not a regular file")
    explicit operator bool() const { return What != Kind::kNone; }
    friend bool operator==(const TFileError&, const TFileError&) = default;
};

// A TFileError thrown; what() is the path and the reason, for a log.
class EFileError : public std::runtime_error {
  public:
    explicit EFileError(TFileError error);
    const TFileError& Error() const { return error_; }

  private:
    TFileError error_;
};

// The error of a file that cannot be opened (kOpen).
class EFOpenError : public EFileError {
  public:
    using EFileError::EFileError;
};

// The error of a read that fails (kRead) or ends before the bytes that the stream's size promised
// (kShrank: the file shrank, or the device failed).
class EReadError : public EFileError {
  public:
    using EFileError::EFileError;
    // The stream ended before its size.
    static EReadError Shrank() { return EReadError(TFileError{TFileError::Kind::kShrank, {}, {}}); }
};

// What tells whether a file changed since it was read: its size and its modification and change
// times in nanoseconds, as one stat of it gives them. Size -1: there was no regular file. The
// device and inode say which file it is wherever its name goes; they take no part in the
// comparison, since a stamp kept before they were known has them 0.
struct TFileStamp {
    std::int64_t Size = -1;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;  // 0: not known
    friend bool operator==(const TFileStamp& a, const TFileStamp& b) {
        return a.Size == b.Size && a.ModifiedNs == b.ModifiedNs && a.ChangedNs == b.ChangedNs;
    }
    // The same file under another name: a rename keeps the device, the inode, the size and the
    // modification time (the change time moves with the rename).
    friend bool SameFile(const TFileStamp& a, const TFileStamp& b) {
        return a.Inode != 0 && a.Inode == b.Inode && a.Device == b.Device && a.Size == b.Size &&
               a.Size >= 0 && a.ModifiedNs == b.ModifiedNs;
    }
};

// What one look at a path found: a regular file, with its stamp; no regular file (nothing by
// that name, a path through something that is no folder, or a folder, FIFO or other kind of
// file there); or no answer (no permission on the way, an I/O error), so a file may be there.
struct TPathStamp {
    enum class Found { kFile, kGone, kOutOfReach };
    Found What = Found::kGone;
    TFileStamp Stamp;  // Size -1 unless What is kFile
};

// The stamp of `path` from one stat, and what the stat found there.
TPathStamp StampOf(const std::string& path);

// The writer's calls on names: each answers false with errno set when the system refuses.
// Syncing a folder makes the names made, renamed and removed in it last through a power loss.
bool SyncFolder(const std::string& folder);
bool RenameFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

// Writes `bytes` as the whole of the file `path`, so that a kill or a power loss at any moment
// leaves the old file or the new one, never a part: a new file beside it (hidden, in the same
// folder so the rename cannot cross a device) written whole, synced, given the old file's mode
// (else the umask's), renamed over `path`, and the folder synced. False with errno set when the
// system refused a step; the old file is then as it was and the new one gone. A link at `path` is
// replaced by the file, not followed. The new file is named ".<name>.<process>-<count>.new", so
// that one a kill left is known for what it is: a later write of the same name removes those of
// processes that are gone. For files written whole from memory; an MP3 file's tags
// go through the tag writer and its journal.
bool WriteFileWhole(const std::string& path, std::string_view bytes);

// The one owner of a file descriptor in the metadata layer: a regular file opened read-only (or
// read-write for the tag writer), its size taken once, read and written with positional calls.
// Every reader and the one writer of MP3 files open through it, so the rules for what counts as
// a file (and the reasons when it is not) live in one place.
class TFileHandle {
  public:
    enum class OpenStatus {
        kOpen,
        kNoSuchFile,  // missing, or not a regular file (a directory, FIFO, socket, device)
        kUnreadable,  // a regular file that cannot be opened or examined (or written, asked to)
    };
    enum class Access { kRead, kReadWrite };
    // Asks for a new file of the user's alone (mode 0600): made by mkstemp, or under a name
    // chosen by the caller that nothing may hold yet (with `Mode`, less the umask).
    struct TCreateUnique {};
    struct TCreateNew {
        std::uint32_t Mode = 0600;
    };

    // Opens without blocking (a FIFO named .mp3 would otherwise wait for a writer) and checks
    // that the path is a regular file. Never throws; `Status` and `Reason` tell what happened;
    // after a failed open `OpenErrno` keeps the system's error number.
    explicit TFileHandle(const std::string& path, Access access = Access::kRead);
    // Creates a new file from `name_template`, whose last six characters are "XXXXXX": they are
    // replaced by the name made. Opened read-write; Status kUnreadable when it could not be made.
    TFileHandle(std::string& name_template, TCreateUnique);
    // Creates `path`, opened read-write; Status kUnreadable (OpenErrno EEXIST) when it is there.
    TFileHandle(const std::string& path, TCreateNew create);
    ~TFileHandle();
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    OpenStatus Status() const { return status_; }
    bool IsOpen() const { return status_ == OpenStatus::kOpen; }
    // The system's reason when the open failed ("No such file or directory", "Not a regular
    // file", ...), empty when open.
    const std::string& Reason() const { return reason_; }
    // The open's failure as an error of `path` (kNone when open).
    TFileError OpenError(const std::string& path) const;
    std::int64_t Size() const { return size_; }
    // The path named a folder (then Status is kNoSuchFile): the open that looked says so, so a
    // caller that walks folders needs no stat of its own.
    bool IsDirectory() const { return directory_; }
    // The file's stamp from the open's own stat: also set for a regular file that cannot be
    // opened, Size -1 when there is no regular file.
    const TFileStamp& Stamp() const { return stamp_; }

    // Reads up to out.size() bytes at `offset`, fewer only at the end of the file; -1 with errno
    // set when the device fails. Interrupted reads are resumed.
    std::int64_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) const;
    // The same, throwing EReadError with the path and the system's reason when the device fails.
    std::size_t ReadAtOrThrow(std::int64_t offset, std::span<std::uint8_t> out,
                              const std::string& path) const;

    // The writer's calls, on a handle opened read-write. Each answers false with errno set when
    // the system refuses; a write is whole or false (short writes are resumed, interrupted ones
    // too), so no caller can take a partial write for a done one.
    bool WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) const;
    bool Truncate(std::int64_t size) const;
    bool Sync() const;
    // Syncs the bytes (and the size that reaches them) but not the times: for a file whose times
    // nobody reads, such as the journal's.
    bool SyncData() const;
    // Starts writing the file's changed pages to the device without waiting for them: a later
    // Sync then waits for less. Makes nothing last by itself.
    bool StartWriteback() const;
    // Syncs every file of the file system that holds this one (syncfs): one call for the writes
    // of many files. Its failure reports a write of any of them that did not reach the device
    // (since Linux 5.8), but not which.
    bool SyncFileSystem() const;
    // Takes the file's exclusive lock without waiting; false (errno EWOULDBLOCK) when another
    // open of it holds the lock, in this process or another. The lock goes with the handle.
    bool TryLock() const;
    // Whether the file still has a name (one fstat): a file removed while open has none.
    bool IsLinked() const;
    // Gives the file the permission bits and, as far as the system lets this user, the owner of
    // `other`: a file written whole stands in for the original.
    bool TakeModeOf(const TFileHandle& other) const;
    int OpenErrno() const { return open_errno_; }
    // From the open's own stat.
    std::uint64_t LinkCount() const { return links_; }
    std::uint32_t Mode() const { return mode_; }  // st_mode: type and permission bits
    // The device and the inode: two names of one file, or one file named twice, give the same.
    struct TIdentity {
        std::uint64_t Device = 0;
        std::uint64_t Inode = 0;
        friend bool operator==(const TIdentity&, const TIdentity&) = default;
    };
    const TIdentity& Identity() const { return identity_; }
    // The stamp the file has now (one fstat), to find a change made while it was open.
    TFileStamp FreshStamp() const;

  private:
    void Examine();

    int fd_ = -1;
    int open_errno_ = 0;
    std::uint64_t links_ = 0;
    std::uint32_t mode_ = 0;
    TIdentity identity_;
    OpenStatus status_ = OpenStatus::kNoSuchFile;
    std::string reason_;
    std::int64_t size_ = 0;
    bool directory_ = false;
    TFileStamp stamp_;
};

}  // namespace mp3skelno
