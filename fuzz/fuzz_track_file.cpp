// The whole-file reader over bytes in memory: leading ID3v2 tags, frame search, frame-count
// headers, trailing tags and ID3v1. What must hold: every text is valid UTF-8 within its cap (the
// album's numbers within theirs), the same bytes give the same result, and asking for the length
// does not change the tags. The picture read over the same bytes: asking for its bytes finds
// nothing the sizes alone miss.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "metadata/id3v2_text.h"
#include "metadata/tag_text.h"
#include "metadata/track_file.h"
#include "metadata/track_picture.h"
#include "metadata/track_record.h"

using namespace mp3skelno;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckText(const std::string& text, std::size_t cap) {
    Check(IsValidUtf8(text));
    Check(text.size() <= cap);
}

bool SameAudio(const TAudioInfo& a, const TAudioInfo& b) {
    return a.FirstFrame == b.FirstFrame && a.IsVBR == b.IsVBR && a.Duration == b.Duration &&
           a.LengthSource == b.LengthSource && a.Header.Data == b.Header.Data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string name = "/music/fuzzed.mp3";
    const TTrackFile file = ReadTrackBytes(bytes, name, TTrackParts::kTagsAndLength);
    if (file.Id3v2) {
        for (const std::string* text :
             {&file.Id3v2->Title, &file.Id3v2->Artist, &file.Id3v2->Album, &file.Id3v2->Year,
              &file.Id3v2->Comment, &file.Id3v2->Track, &file.Id3v2->AlbumArtist,
              &file.Id3v2->Genre, &file.Id3v2->DiscTitle}) {
            CheckText(*text, kMaxId3v2TextBytes);
        }
        for (const int number : {file.Id3v2->Disc, file.Id3v2->Discs, file.Id3v2->Tracks}) {
            Check(number >= 0 && number <= kMaxPartNumber);
        }
        Check(file.Id3v2->MajorVersion >= 2 && file.Id3v2->MajorVersion <= 4);
    }
    const TTrackRecord record = MergeTrackRecord(file);
    for (const std::string* text :
         {&record.Title, &record.Artist, &record.Album, &record.Year, &record.Comment,
          &record.AlbumArtist, &record.Genre, &record.DiscTitle}) {
        CheckText(*text, kMaxId3v2TextBytes);
    }
    Check(record.FileName() == name);
    Check(file.Audio.Duration >= 0 && file.Audio.Duration % 1000 == 0);
    Check(file.Audio.FirstFrame < static_cast<std::int64_t>(size));

    const TTrackFile again = ReadTrackBytes(bytes, name, TTrackParts::kTagsAndLength);
    Check(again.Id3v1 == file.Id3v1 && again.Id3v2 == file.Id3v2 && again.Error == file.Error);
    Check(SameAudio(again.Audio, file.Audio));

    const TTrackFile tags = ReadTrackBytes(bytes, name, TTrackParts::kTags);
    Check(tags.Id3v1 == file.Id3v1 && tags.HasId3v1 == file.HasId3v1 && tags.Id3v2 == file.Id3v2);

    const auto picture = ReadTrackPictureBytes(bytes, TPictureRead::kBytes);
    const auto sizes = ReadTrackPictureBytes(bytes, TPictureRead::kSizes);
    if (picture) {
        Check(sizes && sizes->Bytes.empty());
        Check(picture->Size > 0 && picture->Size == std::ssize(picture->Bytes));
        Check(picture->Size < static_cast<std::int64_t>(size));
    }
    return 0;
}
