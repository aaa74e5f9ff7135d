/*
 * Builds awkward files, sockets and directory chains straight through POSIX calls, and makes or
 * alters byte strings to put in them. The string helpers touch no disk; their results can be
 * handed to the writers as content. A system call that a writer checks and finds failed ends in
 * Fail, which throws, so a normal return means the file or tree is in place. Descriptors are
 * closed before such a throw.
 */
#include "hostile_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "tag_builder.h"

namespace mp3skelno::test {
namespace {

// The exception takes its error code from errno as it stands at this moment; `what` only adds the
// step and the path.
[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void WriteBytes(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail("create " + path);
    }
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!ok) {
        Fail("write " + path);
    }
}

std::string ReadBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open " + path);
    }
    std::string bytes;
    char buffer[65536];
    // The loop stops at the first read that returns no bytes, and each round appends only the
    // `got` bytes that were filled in, so embedded zero bytes survive.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

std::string NoiseBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The increment
        // keeps seed 0 usable: its first state is 1013904223 and its first byte 60.
        state = state * 1664525u + 1013904223u;  // a plain LCG: the top byte is noisy enough
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string Id3v1String(std::string_view title, std::string_view artist, std::string_view album) {
    const Bytes block = Id3v1Block(title, artist, album, {}, {}, 1);
    return std::string(block.begin(), block.end());
}

void WriteSparseFile(const std::string& path, std::int64_t size, std::string_view head,
                     std::string_view tail) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail("create " + path);
    }
    // Setting the length first leaves a hole that reads as zeros, so a huge `size` need not take
    // up that much disk.
    bool ok = ftruncate(fd, size) == 0;
    ok = ok && pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    // The tail ends exactly at `size`: with 1000 bytes and a tail of 128 it starts at offset 872.
    // Written after the head, it wins where the two overlap. A tail longer than `size` gives a
    // negative offset, which pwrite refuses.
    ok = ok && pwrite(fd, tail.data(), tail.size(),
                      static_cast<off_t>(size - static_cast<std::int64_t>(tail.size()))) ==
                   static_cast<ssize_t>(tail.size());
    close(fd);
    if (!ok) {
        Fail("write " + path);
    }
}

void MakeFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0644) != 0) {
        Fail("mkfifo " + path);
    }
}

void MakeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, because one byte must remain for the terminating zero, which the
    // zeroed `address` already supplies.
    if (path.size() >= sizeof(address.sun_path)) {
        throw std::length_error("socket path too long: " + path);
    }
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);  // the socket file stays, with nobody behind it
    }
    if (!ok) {
        Fail("bind " + path);
    }
}

void ReplaceWithDirectory(const std::string& path) {
    // The unlink has to come first, since mkdir fails on a name that exists; if it fails, mkdir is
    // not tried.
    if (unlink(path.c_str()) != 0 || mkdir(path.c_str(), 0755) != 0) {
        Fail("replace " + path);
    }
}

std::string MakeNestedChain(const std::string& dir, std::string_view name, int depth,
                            std::string_view file, std::string_view bytes) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string deepest = dir;
    const std::string level_name(name);
    const std::string file_name(file);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        if (mkdirat(fd, level_name.c_str(), 0755) != 0) {
            close(fd);
            Fail("mkdir in the chain at level " + std::to_string(i));
        }
        const int next = openat(fd, level_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Only the newest level stays open, so depth does not use up descriptors. Each call names
        // a single component relative to `fd`, which keeps the full path out of the system calls.
        // With depth 0 the loop is skipped and `dir` itself is returned.
        close(fd);
        fd = next;
        deepest += "/" + level_name;
        if (fd >= 0 && !file_name.empty()) {
            const int f = openat(fd, file_name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const bool ok = f >= 0 && write(f, bytes.data(), bytes.size()) ==
                                          static_cast<ssize_t>(bytes.size());
            if (f >= 0) {
                close(f);
            }
            if (!ok) {
                close(fd);
                Fail("write into the chain at level " + std::to_string(i));
            }
        }
    }
    if (fd < 0) {
        Fail("chain below " + dir);
    }
    close(fd);
    return deepest;
}

std::string WithoutFrameCount(std::string frames) {
    const std::size_t info = frames.find("Info");
    if (info != std::string::npos) {
        // Four zero bytes take the place of four letters, so the size and all later offsets stay
        // the same. Only the first match is blanked.
        frames.replace(info, 4, 4, '\0');
    }
    return frames;
}

}  // namespace mp3skelno::test
