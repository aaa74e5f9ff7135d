#include "metadata/track_record.h"

#include <optional>
#include <string_view>

#include "metadata/code_page_detector.h"

namespace mp3skelno {
namespace {

// The ID3v1 fields a record shows, decoded in the code page judged from all of them at once
// (one tool wrote them). The judgement is made only when a field is shown, since most files'
// ID3v2 tags give every text. Without an ID3v1 tag the fields hold the file-name defaults, bytes
// of the file system rather than of a tagger, which keep the display rule.
class TId3v1Texts {
  public:
    TId3v1Texts(const TMP3Tag& tag, bool has_id3v1) : tag_(tag) {
        if (!has_id3v1) {
            verdict_ = TCodePageVerdict{TCodePage::kWindows1251, false};
        }
    }

    std::string Decode(std::string_view field) {
        if (!verdict_) {
            const std::string_view texts[] = {tag_.Title, tag_.Artist, tag_.Album, tag_.Comment};
            verdict_ = DetectCodePage(texts);
        }
        return DecodeTagText(field, *verdict_);
    }

  private:
    const TMP3Tag& tag_;
    std::optional<TCodePageVerdict> verdict_;
};

std::string Merged(const std::string* id3v2, std::string_view id3v1, TId3v1Texts& texts) {
    return id3v2 != nullptr && !id3v2->empty() ? *id3v2 : texts.Decode(id3v1);
}

}  // namespace

TTrackRecord MergeTrackRecord(const TMP3Tag& id3v1, bool has_id3v1,
                              const std::optional<TId3v2Text>& id3v2) {
    const TId3v2Text* v2 = id3v2 ? &*id3v2 : nullptr;
    TId3v1Texts texts(id3v1, has_id3v1);
    TTrackRecord record;
    record.Tag = id3v1;
    record.HasId3v1 = has_id3v1;
    record.Title = Merged(v2 ? &v2->Title : nullptr, id3v1.Title, texts);
    record.Artist = Merged(v2 ? &v2->Artist : nullptr, id3v1.Artist, texts);
    record.Album = Merged(v2 ? &v2->Album : nullptr, id3v1.Album, texts);
    record.Year = Merged(v2 ? &v2->Year : nullptr, id3v1.Year, texts);
    record.Comment = Merged(v2 ? &v2->Comment : nullptr, id3v1.Comment, texts);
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
