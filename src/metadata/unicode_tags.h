#pragma once

#include <optional>
#include <string>
#include <vector>

#include "metadata/code_page.h"
#include "metadata/tag_writer.h"
#include "metadata/track_file.h"

namespace mp3skelno {

// One text a conversion to Unicode writes: its bytes as a player that takes them for Latin-1
// shows them ("Êèíî"), and the text they read as here.
struct TUnicodeText {
    TTagField Field = TTagField::kTitle;
    std::string Shown;  // UTF-8
    std::string Text;   // UTF-8
};

// What makes a file's shown texts Unicode in its ID3v2 tag.
struct TUnicodeConversion {
    // Only the texts read in a judged or chosen code page are set; with
    // TTagWriteOptions::LeaveId3v1, so the ID3v1 tag stays as it was.
    TTagChanges Changes;
    std::vector<TUnicodeText> Texts;  // empty: the file's texts are Unicode already
};

// The conversion of the file read as `file`, its texts without a stated encoding read in `page`
// (none: judged, as MergeTrackRecord judges them). Taken are the title, performer, album, year
// and comment shown from an ID3v1 field that is not ASCII, from an ID3v2 frame marked Latin-1
// (or UTF-8 that is none) that is not ASCII, or from a Unicode frame the reader had to mend
// (TId3v2Text::Repaired); the file-name defaults of a file without tags are no tag's texts and
// stay out.
TUnicodeConversion UnicodeConversion(const TTrackFile& file,
                                     std::optional<TCodePage> page = std::nullopt);

// The bytes as Latin-1 in UTF-8: what a player that knows no other code page shows.
std::string Latin1Shown(std::string_view bytes);

}  // namespace mp3skelno
