// Scopes from many events merged into the fewest folders that cover them.
#include "watch/coalesce_scopes.h"

#include <gtest/gtest.h>

#include "scope_printer.h"

namespace mp3skelno {

namespace {

using Scopes = std::vector<TRefreshScope>;

// A whole folder (true) absorbs scopes at or below it; a folder's own files (false) absorb just
// their repeats.
TEST(CoalesceScopes, KeepsOnlyWhatNothingElseCovers) {
    struct Case {
        const char* what;
        Scopes given;
        Scopes kept;
    };
    // The kept lists are compared element by element, so they stand in the byte order of their
    // paths: {/m/a/b, /m/a} comes back as {/m/a, /m/a/b}. Covering goes by path parts: /m/a taken
    // whole swallows /m/a/c, while "/m/a b" and /m/ab/c stay, since the byte after the shared
    // start is not '/'.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"repeats", {{"/m/a", false}, {"/m/a", false}}, {{"/m/a", false}}},
        {"both ways", {{"/m/a", false}, {"/m/a", true}, {"/m/a", false}}, {{"/m/a", true}}},
        {"below a whole folder",
         {{"/m/a/b/c", false}, {"/m/a/b", true}, {"/m/a", false}, {"/m/a/b/c/d", true}},
         {{"/m/a", false}, {"/m/a/b", true}}},
        {"files of a folder cover nothing below",
         {{"/m/a/b", false}, {"/m/a", false}},
         {{"/m/a", false}, {"/m/a/b", false}}},
        {"a name that only starts alike",
         {{"/m/a", true}, {"/m/a b", false}, {"/m/ab/c", false}, {"/m/a/c", false}},
         {{"/m/a", true}, {"/m/a b", false}, {"/m/ab/c", false}}},
        {"the file system's root", {{"/m/a", false}, {"/", true}}, {{"/", true}}},
        {"bytes that are no text",
         {{"/m/\xff", true}, {"/m/\xff/\xfe", false}, {"/m/\xfe", false}},
         {{"/m/\xfe", false}, {"/m/\xff", true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoalesceScopes(c.given), c.kept) << c.what;
    }
}

}  // namespace
}  // namespace mp3skelno
