#include "metadata/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace mp3skelno {
namespace {

constexpr const char* kNotRegular = "Not a regular file";

std::string SystemReason(int error) {
    return std::system_category().message(error);
}

[[noreturn]] void ThrowOpenError(const std::string& path, const std::string& reason) {
    throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
}

}  // namespace

TFileStream::TFileStream(const std::string& path) : path_(path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        // A socket (or a device node without its device) refuses the open itself, with a reason
        // ("No such device or address") that would send the user looking for a missing disk.
        ThrowOpenError(path, errno == ENXIO ? kNotRegular : SystemReason(errno));
    }
    struct stat info {};
    std::string reason;
    if (::fstat(fd_, &info) != 0) {
        reason = SystemReason(errno);
    } else if (S_ISDIR(info.st_mode)) {
        reason = SystemReason(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        reason = kNotRegular;
    }
    if (!reason.empty()) {
        ::close(fd_);
        fd_ = -1;
        ThrowOpenError(path, reason);
    }
    size_ = info.st_size;
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t TFileStream::Read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size() && position_ >= 0) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(position_));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EReadError("Cannot read file \"" + path_ + "\". " + SystemReason(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        position_ += got;
    }
    return done;
}

std::size_t TMemoryStream::Read(std::span<std::uint8_t> out) {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    if (position_ < 0 || position_ >= size) {
        return 0;
    }
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(size - position_, static_cast<std::int64_t>(out.size())));
    if (count == 0) {
        return 0;
    }
    std::memcpy(out.data(), bytes_.data() + position_, count);
    position_ += static_cast<std::int64_t>(count);
    return count;
}

}  // namespace mp3skelno
