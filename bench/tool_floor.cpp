// The floor the whole mp3skelno-info process is measured against: a serial program making the
// system calls the least reader of the same fields needs, and nothing else.
//
//   tool_floor json FILE...  per file: open, 10 KB at the head, one read at the tag's end when
//                            the ID3v2 tag is larger, the last 128 bytes, close; a line out
//   tool_floor tree DIR      a walk of DIR; per .mp3 file: open, fstat, 4 KB at the head, one
//                            4 KB read behind a cover when the tag goes on past it, the last
//                            128 bytes, close
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "floor_compare.h"

namespace {

std::int64_t TagSize(const unsigned char* head, ssize_t got) {
    if (got < 10 || std::memcmp(head, "ID3", 3) != 0) {
        return 0;
    }
    return 10 + ((head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9]);
}

void JsonFloor(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::array<unsigned char, 10240> head{};
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    const std::int64_t tag = TagSize(head.data(), got);
    std::array<unsigned char, 4096> more{};
    if (tag > got) {
        ::pread(fd, more.data(), more.size(), tag);
    }
    struct stat info {};
    ::fstat(fd, &info);  // the tail needs the size; the tool's open takes it the same way
    std::array<unsigned char, 128> tail{};
    ::pread(fd, tail.data(), tail.size(), info.st_size - 128);
    ::close(fd);
    std::printf("{\"path\": \"%s\", \"first\": %d}\n", path, head[0]);
}

void TreeFloor(const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    ::fstat(fd, &info);
    std::array<unsigned char, 4096> head{};
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (TagSize(head.data(), got) > got) {
        // The frames go on behind the picture that crosses the head's end: one read there.
        ::pread(fd, head.data(), head.size(), got + 1);
    }
    std::array<unsigned char, 128> tail{};
    ::pread(fd, tail.data(), tail.size(), info.st_size - 128);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "json") == 0) {
        for (int i = 2; i < argc; ++i) {
            JsonFloor(argv[i]);
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "tree") == 0) {
        std::size_t files = 0;
        mp3skelno::bench::PlainWalk(argv[2], "*.mp3",
                                    [&](const std::string& folder, const char* name) {
                                        TreeFloor(folder, name);
                                        ++files;
                                    });
        std::printf("%zu files\n", files);
        return 0;
    }
    std::fputs("usage: tool_floor json FILE... | tool_floor tree DIR\n", stderr);
    return 2;
}
