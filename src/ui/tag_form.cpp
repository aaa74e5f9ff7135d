/*
 * Turns one set of typed texts into a separate change set for each file. The constructor reduces
 * the tracks' values to one slot per field; Edit and Revert touch only the slots, so the tracks
 * keep the values they came with. ChangeOf compares a slot with one track, and both Edits and
 * FilesToChange rely on it, which keeps the number shown equal to the number of edits. Edits does
 * not check the texts, so a caller asks Acceptable first.
 */
#include "ui/tag_form.h"

#include <algorithm>
#include <charconv>

#include "library/model/track_entry.h"

namespace mp3skelno {
namespace {

// 3 of 12 gives "3/12" and 3 of 0 gives "3"; without a number the total is dropped too, so 0 of 12
// gives an empty text.
std::string NumberText(int number, int of) {
    if (number <= 0) {
        return {};
    }
    std::string text = std::to_string(number);
    if (of > 0) {
        text += '/' + std::to_string(of);
    }
    return text;
}

// A positive whole number of decimal digits, no sign, no spaces.
bool IsCount(std::string_view text) {
    // from_chars stops at the first character that is not a digit, so the end is compared to
    // refuse "3a". A number too large for unsigned comes back as an error; "03" passes.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

TTagFormTrack TagFormTrackOf(const TTrackEntry& track) {
    TTagFormTrack values;
    values.Path = track.Path();
    const auto set = [&values](TTagField field, std::string text) {
        values.Values[static_cast<std::size_t>(field)] = std::move(text);
    };
    set(TTagField::kTitle, std::string(track.Title()));
    set(TTagField::kArtist, std::string(track.Artist()));
    set(TTagField::kAlbum, std::string(track.Album()));
    set(TTagField::kAlbumArtist, std::string(track.AlbumArtist()));
    set(TTagField::kYear, std::string(track.Year()));
    set(TTagField::kTrack, NumberText(track.Track(), track.Tracks()));
    set(TTagField::kDisc, NumberText(track.Disc(), track.Discs()));
    set(TTagField::kGenre, std::string(track.Genre()));
    set(TTagField::kComment, std::string(track.Comment()));
    return values;
}

// The first track sets the common value and the first other value clears it. A missing field
// counts as a value: "Rock" beside an empty genre differs. With no tracks each slot stays empty
// and does not differ.
TTagForm::TTagForm(std::vector<TTagFormTrack> tracks) : tracks_(std::move(tracks)) {
    for (std::size_t field = 0; field < kTagFormFields; ++field) {
        TSlot& slot = slots_[field];
        for (std::size_t i = 0; i < tracks_.size(); ++i) {
            const std::string& value = tracks_[i].Values[field];
            if (i == 0) {
                slot.shown = value;
            } else if (value != slot.shown) {
                slot.differs = true;
                slot.shown.clear();
                break;
            }
        }
        slot.text = slot.shown;
    }
}

void TTagForm::Edit(TTagField field, std::string text) {
    TSlot& slot = Slot(field);
    slot.edited = true;
    slot.text = std::move(text);
}

// Clearing the edited mark is what stops the writing: where tracks differ the restored text is
// empty, and would otherwise mean removal.
void TTagForm::Revert(TTagField field) {
    TSlot& slot = Slot(field);
    slot.edited = false;
    slot.text = slot.shown;
}

bool TTagForm::Acceptable(TTagField field, std::string_view text) {
    if (field != TTagField::kTrack && field != TTagField::kDisc) {
        return true;
    }
    // Empty is allowed because it stands for removing the field.
    if (text.empty()) {
        return true;
    }
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return IsCount(text);
    }
    // Splitting at the first slash refuses "3/", "/12" and "3/12/1", whose second part still holds
    // a slash. The two numbers are not compared, so "13/12" passes.
    return IsCount(text.substr(0, slash)) && IsCount(text.substr(slash + 1));
}

bool TTagForm::Acceptable() const {
    for (std::size_t field = 0; field < kTagFormFields; ++field) {
        const TSlot& slot = slots_[field];
        // Unedited slots are passed over, so an odd track number already in a file does not block
        // a change to its album.
        if (slot.edited && !Acceptable(static_cast<TTagField>(field), slot.text)) {
            return false;
        }
    }
    return true;
}

TFieldChange TTagForm::ChangeOf(const TTagFormTrack& track, std::size_t field) const {
    const TSlot& slot = slots_[field];
    const std::string& value = track.Values[field];
    // Albums "A", "B" and none, edited to "B", give set, keep, set; edited to empty they give
    // remove, remove, keep.
    if (!slot.edited || slot.text == value) {
        return {};
    }
    return slot.text.empty() ? TFieldChange::Remove() : TFieldChange::Set(slot.text);
}

std::vector<TTagEdit> TTagForm::Edits() const {
    std::vector<TTagEdit> edits;
    for (const TTagFormTrack& track : tracks_) {
        TTagEdit edit{track.Path, {}};
        bool changes = false;
        for (std::size_t field = 0; field < kTagFormFields; ++field) {
            edit.Changes.Fields[field] = ChangeOf(track, field);
            changes = changes || edit.Changes.Fields[field].What != TFieldChange::Kind::kKeep;
        }
        if (changes) {
            edits.push_back(std::move(edit));
        }
    }
    return edits;
}

// Stops at a track's first changing field and builds no change sets, as the dialog asks after each
// edit.
std::size_t TTagForm::FilesToChange() const {
    return static_cast<std::size_t>(
        std::count_if(tracks_.begin(), tracks_.end(), [this](const TTagFormTrack& track) {
            for (std::size_t field = 0; field < kTagFormFields; ++field) {
                if (ChangeOf(track, field).What != TFieldChange::Kind::kKeep) {
                    return true;
                }
            }
            return false;
        }));
}

}  // namespace mp3skelno
