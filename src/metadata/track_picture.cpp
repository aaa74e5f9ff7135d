#include "metadata/track_picture.h"

#include <exception>

#include "metadata/byte_source.h"
#include "metadata/file_handle.h"

namespace mp3skelno {
namespace {

// A tag's frames before a picture (and a small picture's head) fit in one read; the picture's
// bytes are one more.
constexpr std::int64_t kPictureHeadRead = 4096;

std::optional<TId3v2Picture> ReadFrom(TByteSource& source, TPictureRead what) {
    TCachedSource cache(source, kPictureHeadRead);
    try {
        cache.Load(0, kPictureHeadRead);
        return ReadId3v2Picture(cache, what);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<TId3v2Picture> ReadTrackPicture(const std::string& path, TPictureRead what) {
    const TFileHandle handle(path);
    if (!handle.IsOpen()) {
        return std::nullopt;
    }
    TFileSource source(handle, path);
    return ReadFrom(source, what);
}

std::optional<TId3v2Picture> ReadTrackPictureBytes(std::span<const std::uint8_t> bytes,
                                                   TPictureRead what) {
    TMemoryStream stream(bytes);
    TStreamSource source(stream, 0, std::ssize(bytes));
    return ReadFrom(source, what);
}

}  // namespace mp3skelno
