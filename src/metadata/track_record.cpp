#include "metadata/track_record.h"

#include <optional>
#include <string_view>
#include <utility>

#include "metadata/code_page_detector.h"
#include "metadata/genre.h"
#include "metadata/id3v2_text.h"
#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

// The texts that may be read in the file's code page; the last two come from ID3v2 alone.
enum FieldIndex { kTitle, kArtist, kAlbum, kYear, kComment, kAlbumArtist, kDiscTitle, kFieldCount };

bool HasHighByte(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

// Where a shown text comes from: a text whose encoding the tag stated, or bytes whose code page
// is judged with the file's other such bytes.
struct TSource {
    std::string_view Stated;    // shown as it is
    std::string_view Unstated;  // read in the file's code page
    bool Judged = false;        // Unstated comes from a tagger, not from the file name
};

// The texts' sources: a non-empty ID3v2 text first (its bytes when its frame left the code
// page open), else the ID3v1 field (none for the album artist and the disc title). Without an ID3v1
// tag the fields hold the file-name defaults, bytes of the file system rather than of a tagger,
// which keep the display rule.
std::array<TSource, kFieldCount> Sources(const TMP3Tag& id3v1, bool has_id3v1,
                                         const TId3v2Text* v2) {
    const std::string_view v1[kFieldCount] = {id3v1.Title.view(),
                                              id3v1.Artist.view(),
                                              id3v1.Album.view(),
                                              id3v1.Year.view(),
                                              id3v1.Comment.view(),
                                              {},
                                              {}};
    const std::string* v2_texts[kFieldCount] = {};
    const std::string* v2_unstated[kFieldCount] = {};
    if (v2 != nullptr) {
        v2_texts[kTitle] = &v2->Title;
        v2_texts[kArtist] = &v2->Artist;
        v2_texts[kAlbum] = &v2->Album;
        v2_texts[kYear] = &v2->Year;
        v2_texts[kComment] = &v2->Comment;
        v2_texts[kAlbumArtist] = &v2->AlbumArtist;
        v2_texts[kDiscTitle] = &v2->DiscTitle;
        v2_unstated[kTitle] = &v2->Unstated.Title;
        v2_unstated[kArtist] = &v2->Unstated.Artist;
        v2_unstated[kAlbum] = &v2->Unstated.Album;
        v2_unstated[kComment] = &v2->Unstated.Comment;
        v2_unstated[kAlbumArtist] = &v2->Unstated.AlbumArtist;
        v2_unstated[kDiscTitle] = &v2->Unstated.DiscTitle;
    }
    std::array<TSource, kFieldCount> sources;
    for (int i = 0; i < kFieldCount; ++i) {
        if (v2_texts[i] != nullptr && !v2_texts[i]->empty()) {
            if (v2_unstated[i] != nullptr && !v2_unstated[i]->empty()) {
                sources[i].Unstated = *v2_unstated[i];
                sources[i].Judged = true;
            } else {
                sources[i].Stated = *v2_texts[i];
            }
        } else {
            sources[i].Unstated = v1[i];
            sources[i].Judged = has_id3v1;
        }
    }
    return sources;
}

// The file's judgement: title, performer, album and comment of both tags and ID3v2's album
// performer and disc title, whether shown or not, since one tool wrote them.
TCodePageVerdict Judge(const TMP3Tag& id3v1, bool has_id3v1, const TId3v2Text* v2) {
    std::string_view texts[10];
    std::size_t count = 0;
    if (has_id3v1) {
        for (const std::string_view text :
             {id3v1.Title.view(), id3v1.Artist.view(), id3v1.Album.view(), id3v1.Comment.view()}) {
            texts[count++] = text;
        }
    }
    if (v2 != nullptr) {
        for (const std::string* text :
             {&v2->Unstated.Title, &v2->Unstated.Artist, &v2->Unstated.Album, &v2->Unstated.Comment,
              &v2->Unstated.AlbumArtist, &v2->Unstated.DiscTitle}) {
            if (!text->empty()) {
                texts[count++] = *text;
            }
        }
    }
    return DetectCodePage(std::span<const std::string_view>(texts, count));
}

std::string& Field(TTrackRecord& record, int index) {
    std::string* fields[kFieldCount] = {&record.Title,    &record.Artist,  &record.Album,
                                        &record.Year,     &record.Comment, &record.AlbumArtist,
                                        &record.DiscTitle};
    return *fields[index];
}

// A text read from an ID3v2 frame keeps the frame's bound; an ID3v1 field is far below it.
std::string Bounded(std::string text) {
    text.resize(CutUtf8(TrimTagText(text), kMaxId3v2TextBytes).size());
    return text;
}

// Reads the record's kept bytes in `verdict` and says which page that was.
void Decode(TTrackRecord& record, const TCodePageVerdict& verdict) {
    bool single_byte = false;
    bool any = false;
    for (int i = 0; i < kFieldCount; ++i) {
        const std::string& bytes = record.Unstated[i];
        if (bytes.empty()) {
            continue;
        }
        Field(record, i) = Bounded(DecodeTagText(bytes, verdict));
        any = true;
        single_byte = single_byte || verdict.Forced || !IsValidUtf8(bytes);
    }
    if (!any) {
        record.Encoding.reset();
        record.EncodingConfident = true;
        return;
    }
    record.Encoding = single_byte ? verdict.PageToUse() : TCodePage::kUtf8;
    if (verdict.Forced) {
        record.Encoding = verdict.Page;
    }
    record.EncodingConfident = verdict.Confident || !single_byte;
}

}  // namespace

TTrackRecord MergeTrackRecord(TMP3Tag id3v1_tag, bool has_id3v1,
                              const std::optional<TId3v2Text>& id3v2,
                              std::optional<TCodePage> page) {
    const TId3v2Text* v2 = id3v2 ? &*id3v2 : nullptr;
    TTrackRecord record;
    record.Tag = std::move(id3v1_tag);
    const TMP3Tag& id3v1 = record.Tag;
    record.HasId3v1 = has_id3v1;
    const auto sources = Sources(id3v1, has_id3v1, v2);
    bool judged = false;
    for (int i = 0; i < kFieldCount; ++i) {
        const TSource& source = sources[i];
        if (!source.Judged) {
            // The stated text, or the file-name defaults by the display rule.
            Field(record, i) =
                source.Stated.empty() ? DecodeTagText(source.Unstated) : std::string(source.Stated);
        } else {
            const std::string_view bytes = source.Unstated.substr(0, source.Unstated.find('\0'));
            if (HasHighByte(bytes)) {
                record.Unstated[i] = std::string(bytes);
                judged = true;
            } else {
                Field(record, i) = std::string(bytes);
            }
        }
    }
    if (judged) {
        // Judged only when a shown text needs it, since most files' tags state every encoding.
        Decode(record, page ? ForcedVerdict(*page) : Judge(id3v1, has_id3v1, v2));
    }
    if (v2 != nullptr && !v2->Track.empty()) {
        record.Track = std::stoi(v2->Track);  // digits only, at most nine
    } else if (has_id3v1) {
        record.Track = id3v1.Track;
    }
    if (v2 != nullptr) {
        record.Genre = v2->Genre;
        record.Disc = v2->Disc;
        record.Discs = v2->Discs;
        record.Tracks = v2->Tracks;
        record.Compilation = v2->Compilation;
    }
    if (record.Genre.empty()) {
        record.Genre = GenreName(id3v1.Genre);  // the defaults' 255 names none
    }
    return record;
}

TTrackRecord MergeTrackRecord(const TTrackFile& file, std::optional<TCodePage> page) {
    return MergeTrackRecord(file.Id3v1, file.HasId3v1, file.Id3v2, page);
}

void ReadAgainInCodePage(TTrackRecord& record, TCodePage page) {
    Decode(record, TCodePageVerdict{page, true});
}

bool ReadTrackRecord(TTrackRecord& record, const std::string& path, TFileStamp* stamp,
                     std::optional<TCodePage> page) {
    TTrackFile file = ReadTrackFile(path, TTrackParts::kTags);
    if (stamp != nullptr) {
        *stamp = file.Stamp;
    }
    if (file.Status == TFileHandle::OpenStatus::kNoSuchFile) {
        return false;
    }
    record = MergeTrackRecord(std::move(file.Id3v1), file.HasId3v1, file.Id3v2, page);
    return true;
}

}  // namespace mp3skelno
