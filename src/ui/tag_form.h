#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "library/tag_edits.h"
#include "metadata/tag_writer.h"

namespace mp3skelno {

class TTrackEntry;

inline constexpr std::size_t kTagFormFields = 9;  // as many as TTagField has

// One file's fields as the editor shows them, by TTagField; the track and the disc as "n" or
// "n/m".
struct TTagFormTrack {
    std::string Path;
    std::array<std::string, kTagFormFields> Values;
};

// The fields of a track as the collection read them.
TTagFormTrack TagFormTrackOf(const TTrackEntry& track);

// What the tag editor does with what the user typed, without its widgets: the tracks' values in,
// the edited texts in, a change set per file out.
//  - A field that holds one value across the tracks shows it; one whose values differ shows
//    none (the dialog says "(разные)") and is written only once the user edits it.
//  - An edited field is set in every file that holds another text; an edited field left empty
//    removes the field from the files that have it.
//  - A file none of whose fields would change is left out, and not counted.
class TTagForm {
  public:
    explicit TTagForm(std::vector<TTagFormTrack> tracks);

    std::size_t Tracks() const { return tracks_.size(); }
    // The common value of `field`, or empty when the tracks differ in it.
    const std::string& Shown(TTagField field) const { return Slot(field).shown; }
    bool Differs(TTagField field) const { return Slot(field).differs; }

    // The user's text for `field`, from now on written as above.
    void Edit(TTagField field, std::string text);
    // Back to the tracks' own values: the field is written nowhere.
    void Revert(TTagField field);
    bool Edited(TTagField field) const { return Slot(field).edited; }
    const std::string& Text(TTagField field) const { return Slot(field).text; }

    // Whether `text` can be written to `field`: the track and the disc take "n" or "n/m" (n from
    // 1), or nothing.
    static bool Acceptable(TTagField field, std::string_view text);
    // Every edited field acceptable.
    bool Acceptable() const;

    // A change set for each file that would change, in the tracks' order.
    std::vector<TTagEdit> Edits() const;
    // How many files Edits would give.
    std::size_t FilesToChange() const;

  private:
    struct TSlot {
        std::string shown;
        bool differs = false;
        bool edited = false;
        std::string text;
    };
    const TSlot& Slot(TTagField field) const { return slots_[static_cast<std::size_t>(field)]; }
    TSlot& Slot(TTagField field) { return slots_[static_cast<std::size_t>(field)]; }
    // What `field` of `track` becomes: kept unless edited into something else.
    TFieldChange ChangeOf(const TTagFormTrack& track, std::size_t field) const;

    std::vector<TTagFormTrack> tracks_;
    std::array<TSlot, kTagFormFields> slots_;
};

}  // namespace mp3skelno
