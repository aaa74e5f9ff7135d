/*
 * Checks how a tag form turns what is typed into it into per-file edits, with tracks given as
 * plain values, so no window is opened and no file is read or written. Track builds the input, a
 * form is made from it and edited, and Outcome reduces the form's edits to one mark per path that
 * a table of cases can compare. The remaining tests look at what the form shows before and after
 * an edit, and at which texts it accepts as track and disc numbers.
 */
#include "ui/tag_form.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mp3skelno {
namespace {

// Fields other than these three are left as TTagFormTrack makes them, and a year left out becomes
// an empty text, which the tests use as "this track has no year".
TTagFormTrack Track(std::string path, std::string title, std::string artist,
                    std::string year = {}) {
    TTagFormTrack track;
    track.Path = std::move(path);
    track.Values[static_cast<std::size_t>(TTagField::kTitle)] = std::move(title);
    track.Values[static_cast<std::size_t>(TTagField::kArtist)] = std::move(artist);
    track.Values[static_cast<std::size_t>(TTagField::kYear)] = std::move(year);
    return track;
}

// What each file's field becomes: "=" kept, "-" removed, else the text set.
std::vector<std::string> Outcome(const TTagForm& form, TTagField field,
                                 const std::vector<std::string>& paths) {
    const std::vector<TTagEdit> edits = form.Edits();
    std::vector<std::string> outcome;
    for (const std::string& path : paths) {
        // A path without an edit also ends up as "=", so this mark alone can't tell a file left
        // out of the edits from one whose edit keeps the field; the file counts checked beside it
        // do.
        std::string what = "=";
        for (const TTagEdit& edit : edits) {
            if (edit.Path == path) {
                const TFieldChange& change = edit.Changes[field];
                what = change.What == TFieldChange::Kind::kSet      ? change.Text
                       : change.What == TFieldChange::Kind::kRemove ? "-"
                                                                    : "=";
            }
        }
        outcome.push_back(what);
    }
    return outcome;
}

// Three tracks of one performer, two of them with a year and the third without; their titles
// all differ.
TEST(TagForm, WritesOnlyTheFieldsTypedIntoAndOnlyWhereTheyChange) {
    const std::vector<std::string> paths{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"};
    // Builds the tracks afresh for each case, so no edit carries over from one form to the next.
    const auto tracks = [&] {
        return std::vector<TTagFormTrack>{Track(paths[0], "Кино", "Цой", "1988"),
                                          Track(paths[1], "Звезда", "Цой", "1988"),
                                          Track(paths[2], "Дом", "Цой")};
    };
    struct Case {
        const char* name;
        TTagField field;
        std::optional<std::string> typed;  // none: left as shown
        std::vector<std::string> expected;
        // Equals the number of entries in `expected` that are not "=".
        std::size_t files;
    };
    // A file counts only if its own value would change: "1988" typed over 1988, 1988 and none
    // changes the third file alone, while clearing the year changes the first two, as the third
    // has nothing to remove.
    const Case cases[] = {
        {"the same values left alone", TTagField::kArtist, std::nullopt, {"=", "=", "="}, 0},
        {"the same value typed again", TTagField::kArtist, "Цой", {"=", "=", "="}, 0},
        {"the same values changed", TTagField::kArtist, "Кино", {"Кино", "Кино", "Кино"}, 3},
        {"the same values cleared", TTagField::kArtist, "", {"-", "-", "-"}, 3},
        {"different values left alone", TTagField::kTitle, std::nullopt, {"=", "=", "="}, 0},
        {"different values typed into", TTagField::kTitle, "Звезда", {"Звезда", "=", "Звезда"}, 2},
        {"different values cleared", TTagField::kTitle, "", {"-", "-", "-"}, 3},
        {"a year some lack, typed", TTagField::kYear, "1988", {"=", "=", "1988"}, 1},
        {"a year some lack, cleared", TTagField::kYear, "", {"-", "-", "="}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTagForm form(tracks());
        // An empty text is still an edit and removes the field; only nullopt leaves the form
        // untouched.
        if (c.typed) {
            form.Edit(c.field, *c.typed);
        }
        EXPECT_EQ(Outcome(form, c.field, paths), c.expected);
        EXPECT_EQ(form.FilesToChange(), c.files);
        EXPECT_EQ(form.Edits().size(), c.files);
        // No other field is written along.
        for (const TTagEdit& edit : form.Edits()) {
            // Outcome looks at one field, so a stray change to another would pass unseen without
            // this loop.
            for (std::size_t field = 0; field < kTagFormFields; ++field) {
                if (static_cast<TTagField>(field) != c.field) {
                    EXPECT_EQ(edit.Changes.Fields[field].What, TFieldChange::Kind::kKeep);
                }
            }
        }
    }
}

TEST(TagForm, ShowsACommonValueAndNoneWhereTheTracksDiffer) {
    TTagForm form({Track("/a.mp3", "Кино", "Цой", "1988"), Track("/b.mp3", "Дом", "Цой")});
    EXPECT_FALSE(form.Differs(TTagField::kArtist));
    EXPECT_EQ(form.Shown(TTagField::kArtist), "Цой");
    EXPECT_TRUE(form.Differs(TTagField::kTitle));
    // An empty text is also what a shared empty value would give, so Differs is what tells the two
    // apart.
    EXPECT_EQ(form.Shown(TTagField::kTitle), "");
    EXPECT_TRUE(form.Differs(TTagField::kYear));  // a value and none differ, too
    EXPECT_FALSE(form.Differs(TTagField::kAlbum));

    // Typed into, then back to the tracks' own: written nowhere.
    form.Edit(TTagField::kTitle, "Группа крови");
    EXPECT_EQ(form.FilesToChange(), 2u);
    // Unlike an edit to an empty text, which would remove both titles, this drops the edit itself.
    form.Revert(TTagField::kTitle);
    EXPECT_FALSE(form.Edited(TTagField::kTitle));
    EXPECT_EQ(form.FilesToChange(), 0u);

    TTagForm one({Track("/a.mp3", "Кино", "Цой")});
    EXPECT_FALSE(one.Differs(TTagField::kTitle));
    EXPECT_EQ(one.Shown(TTagField::kTitle), "Кино");
}

TEST(TagForm, TakesTrackAndDiscNumbersAsNumbers) {
    for (const char* good : {"", "1", "07", "3/12"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(TTagForm::Acceptable(TTagField::kTrack, good));
        EXPECT_TRUE(TTagForm::Acceptable(TTagField::kDisc, good));
    }
    for (const char* bad : {"0", "a", "1/", "/2", "-1", "+1", " 1", "1/2/3", "1/0", "1.5"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TTagForm::Acceptable(TTagField::kTrack, bad));
    }
    EXPECT_TRUE(TTagForm::Acceptable(TTagField::kYear, "около 1990"));
    TTagForm form({Track("/a.mp3", "Кино", "Цой")});
    // Edit takes the bad text without refusing it; the form as a whole is unacceptable until a
    // later edit replaces it.
    form.Edit(TTagField::kDisc, "x");
    EXPECT_FALSE(form.Acceptable());
    form.Edit(TTagField::kDisc, "2/2");
    EXPECT_TRUE(form.Acceptable());
}

}  // namespace
}  // namespace mp3skelno
