#pragma once

// Files and trees that a music folder should not hold but sometimes does, for the tests that
// drive the program with them: special files under music names, sparse giants, names that are
// awkward to spell, folders nested past the path limit.

#include <cstdint>
#include <string>
#include <string_view>

namespace mp3skelno::test {

// Writes `bytes` to a new file at `path` (any bytes in the name); throws when that fails.
void WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);

// `size` bytes that look like nothing in particular, the same for the same seed.
std::string NoiseBytes(std::size_t size, std::uint32_t seed = 1);

// Id3v1Block's bytes (track 1, no year, comment or genre) as a string, for the files these tests
// put together from strings.
std::string Id3v1String(std::string_view title, std::string_view artist, std::string_view album);

// `frames` with the encoder's Info header blanked, so that the length is the estimate from the
// size: what a truncated or grown file without a frame count shows.
std::string WithoutFrameCount(std::string frames);

// A sparse file of `size` bytes that starts with `head` and ends with `tail`.
void WriteSparseFile(const std::string& path, std::int64_t size, std::string_view head,
                     std::string_view tail);

// A FIFO nobody writes to, and a listening-free UNIX socket file, at `path`.
void MakeFifo(const std::string& path);
void MakeSocketFile(const std::string& path);

// Replaces whatever is at `path` (a file) with an empty directory of that name.
void ReplaceWithDirectory(const std::string& path);

// `depth` directories named `name` nested below `dir`, made through descriptors so that the
// chain may pass PATH_MAX; `file` (when not empty) is written into every level. Returns the
// deepest directory's path.
std::string MakeNestedChain(const std::string& dir, std::string_view name, int depth,
                            std::string_view file = {}, std::string_view bytes = {});

}  // namespace mp3skelno::test
