#include "metadata/track_record.h"

#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

std::string Merged(const std::string* id3v2, std::string_view id3v1) {
    return id3v2 != nullptr && !id3v2->empty() ? *id3v2 : DecodeTagText(id3v1);
}

}  // namespace

TTrackRecord MergeTrackRecord(const TMP3Tag& id3v1, bool has_id3v1,
                              const std::optional<TId3v2Text>& id3v2) {
    const TId3v2Text* v2 = id3v2 ? &*id3v2 : nullptr;
    TTrackRecord record;
    record.Tag = id3v1;
    record.HasId3v1 = has_id3v1;
    record.Title = Merged(v2 ? &v2->Title : nullptr, id3v1.Title);
    record.Artist = Merged(v2 ? &v2->Artist : nullptr, id3v1.Artist);
    record.Album = Merged(v2 ? &v2->Album : nullptr, id3v1.Album);
    record.Year = Merged(v2 ? &v2->Year : nullptr, id3v1.Year);
    record.Comment = Merged(v2 ? &v2->Comment : nullptr, id3v1.Comment);
    return record;
}

TTrackRecord MergeTrackRecord(const TTrackFile& file) {
    return MergeTrackRecord(file.Id3v1, file.HasId3v1, file.Id3v2);
}

bool ReadTrackRecord(TTrackRecord& record, const std::string& path, TFileStamp* stamp) {
    const TTrackFile file = ReadTrackFile(path, TTrackParts::kTags);
    if (stamp != nullptr) {
        *stamp = file.Stamp;
    }
    if (file.Status == TFileHandle::OpenStatus::kNoSuchFile) {
        return false;
    }
    record = MergeTrackRecord(file);
    return true;
}

}  // namespace mp3skelno
