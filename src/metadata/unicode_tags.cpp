/*
 * Works out which of a file's five shown texts have to be written as Unicode ID3v2 text, and pairs
 * each with what a player that assumes Latin-1 would display. The merged record supplies the
 * decoded texts, while the raw bytes or the repair mark of the source each came from decide
 * whether it needs converting. Nothing is written here: the changes and the before-and-after pairs
 * are filled together, so each change has exactly one entry in the list.
 */
#include "metadata/unicode_tags.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "metadata/track_record.h"

namespace mp3skelno {
namespace {

bool HasHighByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A mended Unicode text as another player shows it: Windows-1251 stored as Latin-1 code points
// shows as those ("Êèíî"); UTF-16 without a byte-order mark as it reads, the order most players
// assume as well.
std::string RepairedShown(const std::string& text, TTextRepair repair) {
    // Undoes the repair to get the stored bytes back: "Кино" encodes to CA E8 ED EE, which
    // Latin1Shown turns into "Êèíî". When there are no such bytes, the text stands for itself.
    const std::optional<std::string> bytes = repair == TTextRepair::kCodePoints
                                                 ? EncodeCodePage(text, TCodePage::kWindows1251)
                                                 : std::nullopt;
    return bytes ? Latin1Shown(*bytes) : text;
}

}  // namespace

std::string Latin1Shown(std::string_view bytes) {
    std::string out;
    // A byte gives at most two bytes of UTF-8, so this covers the worst case.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Code points 80 to FF take two bytes: CA becomes C3 (C0 | 3) and 8A (80 | 0A).
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

TUnicodeConversion UnicodeConversion(const TTrackFile& file, std::optional<TCodePage> page) {
    const TTrackRecord record = MergeTrackRecord(file, page);
    const TId3v2Text* v2 = file.Id3v2 ? &*file.Id3v2 : nullptr;
    struct TSide {
        TTagField Field;
        // A reference into the local record, as the pointers and views beside it point into the
        // file, so the table must not outlive either.
        const std::string& Shown;
        std::string_view Id3v1;
        const std::string* Id3v2;
        const std::string* Id3v2Unstated;  // none for the year: its frames hold digits
        TTextRepair Id3v2Repair;
    };
    const std::array<TSide, 5> sides = {{
        {TTagField::kTitle, record.Title, file.Id3v1.Title.view(), v2 ? &v2->Title : nullptr,
         v2 ? &v2->Unstated.Title : nullptr, v2 ? v2->Repaired.Title : TTextRepair::kNone},
        {TTagField::kArtist, record.Artist, file.Id3v1.Artist.view(), v2 ? &v2->Artist : nullptr,
         v2 ? &v2->Unstated.Artist : nullptr, v2 ? v2->Repaired.Artist : TTextRepair::kNone},
        {TTagField::kAlbum, record.Album, file.Id3v1.Album.view(), v2 ? &v2->Album : nullptr,
         v2 ? &v2->Unstated.Album : nullptr, v2 ? v2->Repaired.Album : TTextRepair::kNone},
        {TTagField::kYear, record.Year, file.Id3v1.Year.view(), v2 ? &v2->Year : nullptr, nullptr,
         TTextRepair::kNone},
        {TTagField::kComment, record.Comment, file.Id3v1.Comment.view(),
         v2 ? &v2->Comment : nullptr, v2 ? &v2->Unstated.Comment : nullptr,
         v2 ? v2->Repaired.Comment : TTextRepair::kNone},
    }};
    TUnicodeConversion conversion;
    for (const TSide& side : sides) {
        // The record shows the ID3v2 text when there is one, else the ID3v1 field.
        std::string_view bytes;
        if (side.Id3v2 != nullptr && !side.Id3v2->empty()) {
            // A repaired frame is converted whatever its unstated bytes are, so it skips the
            // high-byte test below.
            if (side.Id3v2Repair != TTextRepair::kNone && !side.Shown.empty()) {
                conversion.Changes[side.Field] = TFieldChange::Set(side.Shown);
                conversion.Texts.push_back(
                    {side.Field, RepairedShown(side.Shown, side.Id3v2Repair), side.Shown});
                continue;
            }
            // The year's null leaves the bytes empty, and the test below then passes over it.
            if (side.Id3v2Unstated != nullptr) {
                bytes = *side.Id3v2Unstated;
            }
        } else if (file.HasId3v1) {
            bytes = side.Id3v1;
        }
        // ASCII reads the same in Latin-1 and UTF-8, so such a text gains nothing from a rewrite.
        if (!HasHighByte(bytes) || side.Shown.empty()) {
            continue;
        }
        conversion.Changes[side.Field] = TFieldChange::Set(side.Shown);
        conversion.Texts.push_back({side.Field, Latin1Shown(bytes), side.Shown});
    }
    return conversion;
}

}  // namespace mp3skelno
