#include "metadata/file_handle.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace mp3skelno {
namespace {

constexpr const char* kNotRegular = "Not a regular file";

std::string SystemReason(int error) {
    return std::system_category().message(error);
}

TFileStamp StampOfInfo(const struct stat& info) {
    constexpr std::int64_t kNs = 1000000000;
    return TFileStamp{
        static_cast<std::int64_t>(info.st_size), info.st_mtim.tv_sec * kNs + info.st_mtim.tv_nsec,
        info.st_ctim.tv_sec * kNs + info.st_ctim.tv_nsec, static_cast<std::uint64_t>(info.st_dev),
        static_cast<std::uint64_t>(info.st_ino)};
}

// The new file WriteFileWhole writes beside `name`, by the writer's process and a count of its own.
std::string TemporaryName(const std::string& name, unsigned count) {
    return "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(count) + ".new";
}

// The process that wrote the temporary `file` of `name`, when `file` is one by its name.
std::optional<pid_t> WriterOfTemporary(std::string_view file, std::string_view name) {
    constexpr std::string_view kEnd = ".new";
    if (file.size() < name.size() + 2 + kEnd.size() || file[0] != '.' ||
        file.substr(1, name.size()) != name || file[name.size() + 1] != '.' ||
        !file.ends_with(kEnd)) {
        return std::nullopt;
    }
    const std::string_view middle =
        file.substr(name.size() + 2, file.size() - name.size() - 2 - kEnd.size());
    const char* const stop = middle.data() + middle.size();
    pid_t pid = 0;
    const auto at = std::from_chars(middle.data(), stop, pid);
    if (at.ec != std::errc() || pid <= 0 || at.ptr == stop || *at.ptr != '-') {
        return std::nullopt;
    }
    unsigned count = 0;
    const auto rest = std::from_chars(at.ptr + 1, stop, count);
    if (rest.ec != std::errc() || rest.ptr != stop) {
        return std::nullopt;
    }
    return pid;
}

// Removes the temporaries of `name` in `folder` that writers killed before their rename left:
// each names its process, and only one that is no more is removed, so a write going on beside
// this one keeps its file. Nothing else is touched: only a regular file named exactly so.
void RemoveLeftTemporaries(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (std::filesystem::directory_iterator item(folder, error), end; !error && item != end;
         item.increment(error)) {
        const std::string file = item->path().filename().string();
        const std::optional<pid_t> writer = WriterOfTemporary(file, name);
        if (!writer || *writer == ::getpid() || ::kill(*writer, 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::error_code kind_error;
        if (item->symlink_status(kind_error).type() == std::filesystem::file_type::regular) {
            RemoveFile(item->path().string());
        }
    }
}

}  // namespace

EFileError::EFileError(TFileError error)
    : std::runtime_error(error.Path.empty() ? error.Reason : error.Path + ": " + error.Reason),
      error_(std::move(error)) {}

TPathStamp StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Only these two say that nothing is there; any other failure leaves it unknown.
        const bool gone = errno == ENOENT || errno == ENOTDIR;
        return {gone ? TPathStamp::Found::kGone : TPathStamp::Found::kOutOfReach, {}};
    }
    if (!S_ISREG(info.st_mode)) {
        return {TPathStamp::Found::kGone, {}};
    }
    return {TPathStamp::Found::kFile, StampOfInfo(info)};
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name of its own beside the file, tried again only when another writer holds it.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    std::unique_ptr<TFileHandle> file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "/" + TemporaryName(name, counter++);
        file = std::make_unique<TFileHandle>(temp, TFileHandle::TCreateNew{0666});
        if (file->IsOpen() || file->OpenErrno() != EEXIST) {
            break;
        }
    }
    if (!file->IsOpen()) {
        errno = file->OpenErrno();
        return false;
    }
    const TFileHandle old(path);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const bool written = file->WriteAt(0, std::span(data, bytes.size())) &&
                         (!old.IsOpen() || file->TakeModeOf(old)) && file->Sync() &&
                         RenameFile(temp, path);
    if (!written) {
        const int error = errno;
        RemoveFile(temp);
        errno = error;
        return false;
    }
    // The new name lasts a power loss only once the folder is synced; the file is replaced all
    // the same when that fails, so it is no refusal.
    SyncFolder(folder);
    RemoveLeftTemporaries(folder, name);
    return true;
}

TFileHandle::TFileHandle(std::string& name_template, TCreateUnique) {
    fd_ = ::mkostemp(name_template.data(), O_CLOEXEC);
    if (fd_ < 0) {
        open_errno_ = errno;
        reason_ = SystemReason(open_errno_);
        status_ = OpenStatus::kUnreadable;
        return;
    }
    Examine();
}

TFileHandle::TFileHandle(const std::string& path, TCreateNew create) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                 static_cast<mode_t>(create.Mode));
    if (fd_ < 0) {
        open_errno_ = errno;
        reason_ = SystemReason(open_errno_);
        status_ = OpenStatus::kUnreadable;
        return;
    }
    Examine();
}

TFileHandle::TFileHandle(const std::string& path, Access access) {
    const int mode = access == Access::kReadWrite ? O_RDWR : O_RDONLY;
    fd_ = ::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        open_errno_ = error;
        // A socket (or a device node without its device) refuses the open itself, with a reason
        // ("No such device or address") that would send the user looking for a missing disk.
        reason_ = error == ENXIO ? kNotRegular : SystemReason(error);
        // A file that exists but cannot be opened is still a file of the collection; finding
        // out costs a stat on this rare path only.
        const TPathStamp stamp = StampOf(path);
        status_ = stamp.What == TPathStamp::Found::kFile ? OpenStatus::kUnreadable
                                                         : OpenStatus::kNoSuchFile;
        stamp_ = stamp.Stamp;
        return;
    }
    Examine();
}

void TFileHandle::Examine() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        open_errno_ = errno;
        reason_ = SystemReason(errno);
        status_ = OpenStatus::kUnreadable;
    } else if (S_ISDIR(info.st_mode)) {
        reason_ = SystemReason(EISDIR);
        status_ = OpenStatus::kNoSuchFile;
        directory_ = true;
    } else if (!S_ISREG(info.st_mode)) {
        reason_ = kNotRegular;
        status_ = OpenStatus::kNoSuchFile;
    } else {
        status_ = OpenStatus::kOpen;
        size_ = info.st_size;
        stamp_ = StampOfInfo(info);
        links_ = info.st_nlink;
        mode_ = info.st_mode;
        identity_ = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
        return;
    }
    ::close(fd_);
    fd_ = -1;
}

TFileHandle::~TFileHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::int64_t TFileHandle::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) const {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool TFileHandle::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) const {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (put == 0) {
            errno = ENOSPC;  // a write that makes no progress has met the device's end
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool TFileHandle::Truncate(std::int64_t size) const {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool TFileHandle::Sync() const {
    return ::fsync(fd_) == 0;
}

bool TFileHandle::SyncData() const {
    return ::fdatasync(fd_) == 0;
}

bool TFileHandle::StartWriteback() const {
    return ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
}

bool TFileHandle::SyncFileSystem() const {
    return ::syncfs(fd_) == 0;
}

bool TFileHandle::TryLock() const {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool TFileHandle::IsLinked() const {
    struct stat info {};
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_nlink > 0;
}

bool TFileHandle::TakeModeOf(const TFileHandle& other) const {
    struct stat info {};
    if (::fstat(other.fd_, &info) != 0) {
        return false;
    }
    // The owner only where the system allows it (root, or a group of the user's own): a user
    // who may replace the file may not give it away, and the file is still theirs to hear.
    if (::fchown(fd_, info.st_uid, info.st_gid) != 0 && errno != EPERM) {
        return false;
    }
    return ::fchmod(fd_, info.st_mode & 07777) == 0;
}

TFileStamp TFileHandle::FreshStamp() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        return {};
    }
    return StampOfInfo(info);
}

TFileError TFileHandle::OpenError(const std::string& path) const {
    if (IsOpen()) {
        return {};
    }
    return {TFileError::Kind::kOpen, path, reason_};
}

std::size_t TFileHandle::ReadAtOrThrow(std::int64_t offset, std::span<std::uint8_t> out,
                                       const std::string& path) const {
    const std::int64_t got = ReadAt(offset, out);
    if (got < 0) {
        throw EReadError(TFileError{TFileError::Kind::kRead, path, SystemReason(errno)});
    }
    return static_cast<std::size_t>(got);
}

}  // namespace mp3skelno
