#include "library/scan/find_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace mp3skelno {

namespace {

constexpr char kSeparator = '/';

// Directories held open at once while walking down. Deeper frames keep their place by reading
// the rest of an older frame's entries into memory and closing it, so a tree thousands of levels
// deep neither runs out of descriptors nor holds a 32 KB batch buffer per level.
constexpr std::size_t kOpenDirLimit = 48;

// The longest the walk holds found paths back from the batch's callee, checked at each
// directory's end.
constexpr auto kHoldAtMost = std::chrono::milliseconds(5);

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// A directory that cannot be opened because it is not there (any more): nothing was missed.
bool IsGone(int error) {
    return error == ENOENT || error == ENOTDIR;
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct DirIdentity {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirIdentity&) const = default;
};

struct DirIdentityHash {
    std::size_t operator()(const DirIdentity& id) const {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.ino) * 0x9E3779B97F4A7C15u ^
                                          static_cast<std::uint64_t>(id.dev));
    }
};

bool IdentityOf(int fd, DirIdentity& id) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

// The raw entries of a directory, as the kernel's getdents64 hands them over in batches: one
// pass, no stat, and none of the extra calls (fcntl, fstat) that fdopendir makes per directory.
// Records are read with memcpy, since the buffer holds bytes, not objects.
class DirBatch {
  public:
    static constexpr std::size_t kSize = 32 * 1024;  // as glibc's readdir buffer

    explicit DirBatch(std::unique_ptr<char[]> buffer) : buffer_(std::move(buffer)) {}

    // The next record, or false when the directory is exhausted (or cannot be read further).
    bool Next(int fd, const char*& name, unsigned char& type) {
        if (pos_ >= len_) {
            if (done_) {
                return false;
            }
            const ssize_t got = getdents64(fd, buffer_.get(), kSize);
            if (got <= 0) {
                failed_ = got < 0;
                done_ = true;
                return false;
            }
            len_ = static_cast<std::size_t>(got);
            pos_ = 0;
        }
        const char* record = buffer_.get() + pos_;
        unsigned short reclen = 0;
        std::memcpy(&reclen, record + offsetof(struct dirent64, d_reclen), sizeof reclen);
        if (reclen <= offsetof(struct dirent64, d_name) || reclen > len_ - pos_) {
            failed_ = true;  // never from a sound kernel; stop rather than loop or overrun
            done_ = true;
            return false;
        }
        std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
        name = record + offsetof(struct dirent64, d_name);
        pos_ += reclen;
        return true;
    }

    std::unique_ptr<char[]> Release() { return std::move(buffer_); }
    // The directory stopped before its end (an I/O error, a share gone).
    bool Failed() const { return failed_; }

  private:
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

// One directory being walked. While it streams, entries come batch by batch from its
// descriptor; once the frame has been put aside (see kOpenDirLimit) they come from
// `names_`/`pending_`, and the descriptor is reopened, or left at -1 when the directory can no
// longer be reached, when the walk comes back to it.
class DirFrame {
  public:
    struct Entry {
        std::uint32_t offset;  // into names_
        unsigned char type;    // d_type
    };

    DirFrame(int fd, DirIdentity id, std::size_t prefix_len, std::unique_ptr<char[]> buffer)
        : fd_(fd), id_(id), prefix_len_(prefix_len), batch_(std::move(buffer)) {}
    DirFrame(DirFrame&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)),
          id_(other.id_),
          prefix_len_(other.prefix_len_),
          batch_(std::move(other.batch_)),
          names_(std::move(other.names_)),
          pending_(std::move(other.pending_)),
          next_(other.next_),
          missed_(other.missed_) {}
    DirFrame& operator=(DirFrame&&) = delete;
    ~DirFrame() { Close(); }

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    const DirIdentity& Id() const { return id_; }
    std::size_t PrefixLen() const { return prefix_len_; }
    // Entries of the directory may have been missed: it was not read to its end, or something in
    // it could not be looked at.
    bool Missed() const { return missed_; }
    void SetMissed() { missed_ = true; }

    // The next entry other than "." and "..", or false at the end.
    bool Next(const char*& name, unsigned char& type) {
        if (batch_) {
            while (batch_->Next(fd_, name, type)) {
                if (!IsDotOrDotDot(name)) {
                    return true;
                }
            }
            missed_ = missed_ || batch_->Failed();
            return false;
        }
        if (next_ >= pending_.size()) {
            return false;
        }
        const Entry& e = pending_[next_++];
        name = names_.data() + e.offset;
        type = e.type;
        return true;
    }

    // Reads the rest of the entries into memory and gives up the descriptor; returns the batch
    // buffer for another frame to use.
    std::unique_ptr<char[]> PutAside() {
        if (!batch_) {
            return nullptr;
        }
        const char* name = nullptr;
        unsigned char type = DT_UNKNOWN;
        while (Next(name, type)) {
            pending_.push_back({static_cast<std::uint32_t>(names_.size()), type});
            names_.append(name);
            names_.push_back('\0');
        }
        std::unique_ptr<char[]> buffer = batch_->Release();
        batch_.reset();
        Close();
        return buffer;
    }

    // The batch buffer, when the frame is done with.
    std::unique_ptr<char[]> ReleaseBuffer() { return batch_ ? batch_->Release() : nullptr; }

    void Reopened(int fd) { fd_ = fd; }

  private:
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

    int fd_ = -1;
    DirIdentity id_;
    std::size_t prefix_len_;  // length of the walk's path up to and including this directory's '/'
    std::optional<DirBatch> batch_;  // while streaming
    std::string names_;
    std::vector<Entry> pending_;
    std::size_t next_ = 0;
    bool missed_ = false;
};

class DirectoryWalk {
  public:
    DirectoryWalk(std::string_view mask, TStringList& list, bool recurse,
                  const FindProgress& progress, TStringList* unread, const FoundBatch* batch,
                  const std::atomic<bool>* stop)
        : mask_(mask),
          list_(list),
          recurse_(recurse),
          progress_(progress),
          unread_(unread),
          batch_(batch),
          stop_(stop) {}

    void Run(const std::string& directory) {
        if (directory.empty()) {
            return;
        }
        path_ = directory;
        while (path_.size() > 1 && path_.back() == kSeparator) {
            path_.pop_back();
        }
        if (path_.back() != kSeparator) {
            path_.push_back(kSeparator);
        }
        const int fd = open(directory.c_str(), kDirOpenFlags);
        if (fd < 0) {
            if (!IsGone(errno)) {
                Unread(path_);
            }
            return;
        }
        Enter(fd);
        while (!frames_.empty()) {
            if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
                frames_.clear();  // their descriptors close; what was found stays found
                break;
            }
            const char* name = nullptr;
            unsigned char type = DT_UNKNOWN;
            if (frames_.back().Next(name, type)) {
                Visit(name, type);
            } else {
                Leave();
            }
        }
        HandOn();
    }

  private:
    // Takes over `fd`, a directory just opened; enters it unless this walk has been there.
    void Enter(int fd) {
        try {
            DirIdentity id;
            if (!IdentityOf(fd, id) || !visited_.insert(id).second) {
                close(fd);
                return;
            }
            if (frames_.size() - first_open_ >= kOpenDirLimit) {
                SpareBuffer(frames_[first_open_++].PutAside());
            }
            std::unique_ptr<char[]> buffer;
            if (spare_buffers_.empty()) {
                buffer = std::make_unique_for_overwrite<char[]>(DirBatch::kSize);
            } else {
                buffer = std::move(spare_buffers_.back());
                spare_buffers_.pop_back();
            }
            frames_.emplace_back(fd, id, path_.size(), std::move(buffer));
        } catch (...) {
            close(fd);  // out of memory before a frame owned it
            throw;
        }
    }

    void SpareBuffer(std::unique_ptr<char[]> buffer) {
        if (buffer) {
            spare_buffers_.push_back(std::move(buffer));
        }
    }

    void Unread(std::string_view directory) {
        if (unread_ != nullptr) {
            unread_->emplace_back(directory);
        }
    }

    // The paths found so far to the batch's callee, when the walk hands them on.
    void HandOn() {
        if (batch_ != nullptr && !list_.empty()) {
            (*batch_)(list_);
            list_.clear();
        }
    }

    void Leave() {
        // At a directory's end the paths go on when they have waited long: a walk that is slow
        // (a share) does not keep them from the readers, while a fast one hands them over a full
        // batch at a time rather than a folder at a time, each batch a wake-up of the readers.
        if (batch_ != nullptr && !list_.empty() &&
            std::chrono::steady_clock::now() - held_since_ >= kHoldAtMost) {
            HandOn();
        }
        if (frames_.back().Missed()) {
            Unread(std::string_view(path_).substr(0, frames_.back().PrefixLen()));
        }
        const std::size_t top = frames_.size() - 1;
        if (top > 0 && first_open_ == top) {
            Reopen(top - 1);
            first_open_ = top - 1;
        }
        SpareBuffer(frames_.back().ReleaseBuffer());
        frames_.pop_back();
        if (!frames_.empty()) {
            path_.resize(frames_.back().PrefixLen());
        }
        if (first_open_ > frames_.size()) {
            first_open_ = frames_.size();
        }
    }

    // Gets a descriptor again for a frame that was put aside, while its child (the top frame) is
    // still open: the child's ".." when that is the same directory (it is not when the child was
    // reached through a link), else the path when it is short enough to open. A directory that
    // can no longer be reached keeps fd -1: its remaining regular files are still listed, its
    // subdirectories are not.
    void Reopen(std::size_t index) {
        DirFrame& frame = frames_[index];
        const DirIdentity want = frame.Id();
        auto try_open = [&want](int fd) {
            if (fd < 0) {
                return -1;
            }
            DirIdentity got;
            if (IdentityOf(fd, got) && got == want) {
                return fd;
            }
            close(fd);
            return -1;
        };
        int fd = frames_.back().IsOpen()
                     ? try_open(openat(frames_.back().Fd(), "..", kDirOpenFlags))
                     : -1;
        if (fd < 0 && frame.PrefixLen() < PATH_MAX) {
            fd = try_open(open(path_.substr(0, frame.PrefixLen()).c_str(), kDirOpenFlags));
        }
        frame.Reopened(fd);
    }

    void Visit(const char* name, unsigned char type) {
        DirFrame& frame = frames_.back();
        bool is_dir = type == DT_DIR;
        bool is_file = type == DT_REG;
        if (type != DT_DIR && type != DT_REG) {
            // DT_LNK or DT_UNKNOWN: what the name leads to decides. Other types (FIFO, socket,
            // device) are never listed, whatever their names.
            if (type != DT_LNK && type != DT_UNKNOWN) {
                return;
            }
            if (!recurse_ && !MatchesMask(name, mask_)) {
                return;
            }
            if (!frame.IsOpen()) {
                frame.SetMissed();
                return;
            }
            struct stat st;
            if (fstatat(frame.Fd(), name, &st, 0) != 0) {
                if (!IsGone(errno) && errno != ELOOP) {
                    frame.SetMissed();
                }
                return;  // dangling link, or gone since it was listed
            }
            is_dir = S_ISDIR(st.st_mode);
            is_file = S_ISREG(st.st_mode);
        }
        if (is_dir) {
            if (!recurse_) {
                return;
            }
            if (!frame.IsOpen()) {
                frame.SetMissed();
                return;
            }
            const int fd = openat(frame.Fd(), name, kDirOpenFlags);
            if (fd < 0) {
                if (!IsGone(errno)) {  // no access, an I/O error: what it holds is not known
                    std::string unread = path_;
                    unread.append(name).push_back(kSeparator);
                    Unread(unread);
                }
                return;
            }
            const std::size_t prefix_len = path_.size();
            path_.append(name);
            path_.push_back(kSeparator);
            const std::size_t depth = frames_.size();
            Enter(fd);
            if (frames_.size() == depth) {
                path_.resize(prefix_len);
            }
            return;
        }
        if (is_file && MatchesMask(name, mask_)) {
            if (batch_ != nullptr && list_.empty()) {
                held_since_ = std::chrono::steady_clock::now();
            }
            std::string& added = list_.emplace_back();
            added.reserve(path_.size() + std::char_traits<char>::length(name));
            added.append(path_).append(name);
            if (progress_) {
                progress_(list_.size());
            }
            if (list_.size() >= kFoundBatch) {
                HandOn();
            }
        }
    }

    std::string_view mask_;
    TStringList& list_;
    bool recurse_;
    const FindProgress& progress_;
    TStringList* unread_;
    const FoundBatch* batch_;                           // null: everything stays in list_
    const std::atomic<bool>* stop_;                     // null: walked to the end
    std::chrono::steady_clock::time_point held_since_;  // the first path list_ holds for batch_
    std::string path_;  // the top frame's directory and a '/', then room for an entry's name
    std::vector<DirFrame> frames_;
    std::size_t first_open_ = 0;  // frames below this one have been put aside
    std::unordered_set<DirIdentity, DirIdentityHash> visited_;
    std::vector<std::unique_ptr<char[]>> spare_buffers_;  // batch buffers of frames left
};

}  // namespace

void FindFiles(const std::string& Directory, std::string_view Mask, TStringList& List, bool Recurse,
               const FindProgress& progress, TStringList* unread, const std::atomic<bool>* stop) {
    DirectoryWalk(Mask, List, Recurse, progress, unread, nullptr, stop).Run(Directory);
}

void FindFilesInBatches(const std::string& Directory, std::string_view Mask, bool Recurse,
                        const FoundBatch& batch, TStringList* unread,
                        const std::atomic<bool>* stop) {
    TStringList found;
    found.reserve(kFoundBatch);
    DirectoryWalk(Mask, found, Recurse, {}, unread, &batch, stop).Run(Directory);
}

char FoldAsciiCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy match with one backtrack point: the last '*' seen takes one more byte whenever the
    // rest fails, which is enough because a later '*' can absorb whatever an earlier one would.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_n = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            star_n = n;
        } else if (m < mask.size() &&
                   (mask[m] == '?' || FoldAsciiCase(mask[m]) == FoldAsciiCase(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

}  // namespace mp3skelno
