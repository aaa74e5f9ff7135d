/*
 * Checks both ways to a genre name: by index into the list, and from a content-type text mixing
 * bracketed numbers, codes and free words.
 */
#include "metadata/genre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mp3skelno {
namespace {

TEST(Genre, TheListEndsWithWinampsAdditions) {
    EXPECT_EQ(GenreName(0), "Blues");
    EXPECT_EQ(GenreName(79), "Hard Rock");  // the last of the original list
    EXPECT_EQ(GenreName(80), "Folk");
    EXPECT_EQ(GenreName(191), "Psybient");
    // 191 is the last index with a name; beyond either end the lookup gives an empty string.
    EXPECT_EQ(GenreName(192), "");
    EXPECT_EQ(GenreName(kNoGenre), "");
    EXPECT_EQ(GenreName(-1), "");
}

struct ContentTypeCase {
    const char* value;
    const char* genre;
};

// An unclosed or empty bracket stays as plain text, while a bare or bracketed number without a
// name gives an empty string. A doubled bracket stands for one literal "(".
const std::vector<ContentTypeCase> kContentTypes = {
    {"(17)", "Rock"},
    {"17", "Rock"},
    {"(17)Rock", "Rock"},
    {"(17)Hard", "Hard"},  // the refinement wins over the number
    {"Rock", "Rock"},
    {"(RX)", "Remix"},
    {"(CR)", "Cover"},
    {"RX", "Remix"},
    {"((text", "(text"},
    {"(13)((Live)", "(Live)"},
    {"(17)(13)", "Rock"},
    {"(300)(13)", "Pop"},  // an unknown number names nothing, the next one does
    {"(255)", ""},
    {"300", ""},
    {"00000000000000000017", ""},
    {"  (13)  ", "Pop"},
    {"(Live) Rock", "(Live) Rock"},
    {"(17", "(17"},
    {"()", "()"},
    {"", ""},
};

TEST(Genre, ContentTypeForms) {
    for (const ContentTypeCase& c : kContentTypes) {
        // The quotes make blanks and the empty value visible in a failure message.
        EXPECT_EQ(GenreOfContentType(c.value), c.genre) << '"' << c.value << '"';
    }
}

}  // namespace
}  // namespace mp3skelno
