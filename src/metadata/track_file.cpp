#include "metadata/track_file.h"

#include <array>
#include <exception>

#include "metadata/byte_source.h"
#include "metadata/trailing_tags.h"

namespace mp3skelno {
namespace {

// Bytes read at the head of a file: an ID3v2 tag without a picture fits, and with the length
// asked for, the first frames behind it too, so most files cost one read here. The frame search
// reads on past the head only when it must.
constexpr std::int64_t kTagsHeadRead = 4096;
constexpr std::int64_t kLengthHeadRead = 10240;

// The ID3v1 tag alone: one read of its 128 bytes, nothing held.
void ReadId3v1(TByteSource& source, const std::string& path, TTrackFile& file) {
    const std::int64_t size = source.Size();
    std::array<std::uint8_t, kTagBlockSize> block{};
    try {
        if (size >= static_cast<std::int64_t>(kTagBlockSize) &&
            source.ReadAt(size - static_cast<std::int64_t>(kTagBlockSize), block) == block.size()) {
            file.HasId3v1 = ParseTagBlock(block, file.Id3v1);
        }
    } catch (const EFileError& error) {
        file.Error = error.Error();
    } catch (const std::exception& error) {
        file.Error = {TFileError::Kind::kRead, path, error.what()};
    }
}

void ReadParts(TByteSource& source, const std::string& path, TTrackParts parts, TTrackFile& file) {
    if (parts == TTrackParts::kId3v1) {
        ReadId3v1(source, path, file);
        return;
    }
    const std::int64_t size = source.Size();
    const bool length = parts >= TTrackParts::kTagsAndLength;
    const std::int64_t head = length ? kLengthHeadRead : kTagsHeadRead;
    TCachedSource cache(source, head);
    try {
        if (size <= head) {
            cache.Load(0, head);  // a small file: head and tail in one read
        }
        // The tail first: ID3v1 is what the reader needs most, and it survives a bad head.
        const std::int64_t tail = length ? kTailReadSize : kTagBlockSize;
        if (size >= static_cast<std::int64_t>(kTagBlockSize)) {
            cache.Load(size - tail, tail);
            std::array<std::uint8_t, kTagBlockSize> block{};
            cache.ReadAt(size - static_cast<std::int64_t>(kTagBlockSize), block);
            file.HasId3v1 = ParseTagBlock(block, file.Id3v1);
        }
        cache.Load(0, head);
        // Tags alone: no look behind the first tag, which only the frame search needs.
        TId3v2Tags tags = ReadId3v2Tags(cache, true, length ? kMaxStackedId3v2Tags : 1);
        file.Id3v2 = std::move(tags.First);
        if (parts == TTrackParts::kTagsLengthAndCover && file.Id3v2) {
            // While the cache holds the tag's head: a picture's frame header is mostly in it.
            file.Picture = ReadId3v2Picture(cache, TPictureRead::kSizes);
        }
        if (length) {
            file.Audio.ReadFromSource(cache, tags.End);
        }
    } catch (const EFileError& error) {
        file.Error = error.Error();
    } catch (const std::exception& error) {
        file.Error = {TFileError::Kind::kRead, path, error.what()};
    }
}

}  // namespace

TTrackFile ReadTrackFile(const std::string& path, TTrackParts parts) {
    TTrackFile file;
    const TFileHandle handle(path);
    file.Status = handle.Status();
    file.Stamp = handle.Stamp();
    file.IsDirectory = handle.IsDirectory();
    if (!handle.IsOpen()) {
        file.Error = handle.OpenError(path);
        if (file.Status == TFileHandle::OpenStatus::kUnreadable) {
            SetTagDefaults(file.Id3v1, path);
        }
        return file;
    }
    SetTagDefaults(file.Id3v1, path);
    TFileSource source(handle, path);
    ReadParts(source, path, parts, file);
    return file;
}

TTrackFile ReadTrackBytes(std::span<const std::uint8_t> bytes, const std::string& path,
                          TTrackParts parts) {
    TTrackFile file;
    file.Status = TFileHandle::OpenStatus::kOpen;
    SetTagDefaults(file.Id3v1, path);
    TMemoryStream stream(bytes);
    TStreamSource source(stream, 0, std::ssize(bytes));
    ReadParts(source, path, parts, file);
    return file;
}

}  // namespace mp3skelno
