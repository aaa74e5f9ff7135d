// The one reading of "file:" URIs that drops and the media controls share.
#include "metadata/file_uri.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mp3skelno {
namespace {

TEST(FileUri, LocalPathOfUriGivesTheFileSystemsBytes) {
    const struct {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///music/a.mp3", "/music/a.mp3"},
        {"FILE:///music/a.mp3", "/music/a.mp3"},
        {"file://localhost/music/a%20b.mp3", "/music/a b.mp3"},
        {"file://LocalHost/music/a.mp3", "/music/a.mp3"},
        {"file:/music/a.mp3", "/music/a.mp3"},  // the short form some desktops send
        {"file:///music/%CA%E8%ED%EE.mp3", "/music/\xca\xe8\xed\xee.mp3"},  // Windows-1251
        {"file:///music/%D0%9A%D0%B8%D0%BD%D0%BE.mp3", "/music/Кино.mp3"},
        {"file:///music/Кино.mp3", "/music/Кино.mp3"},  // unescaped, as some programs send it
        {"file:///music/%23%25%3F.mp3", "/music/#%?.mp3"},
        // A raw '?' or '#' ends the path: a name holding one has it escaped.
        {"file:///music/%23hash%25.mp3#fragment", "/music/#hash%.mp3"},
        {"file:///music/q.mp3?query", "/music/q.mp3"},
        {"file:///music/a%2", std::nullopt},       // cut-off escape
        {"file:///music/a%zz.mp3", std::nullopt},  // not hex
        {"file:///music/a%00.mp3", std::nullopt},  // no name holds a NUL
        {"file://host/music/a.mp3", std::nullopt},
        {"file://localhost.example/a.mp3", std::nullopt},
        {"file:music/a.mp3", std::nullopt},
        {"file://", std::nullopt},
        {"http://localhost/music/a.mp3", std::nullopt},
        {"/music/a.mp3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalPathOfUri(c.uri), c.path) << c.uri;
    }
    // Paths the system cannot take, escaped or not, name no file.
    EXPECT_FALSE(LocalPathOfUri("file:///" + std::string(5000, 'a')));
    EXPECT_FALSE(LocalPathOfUri("file:///" + std::string(4 << 20, 'a')));
    std::string escaped = "file:///";
    for (int i = 0; i < 4200; ++i) {
        escaped += "%41";
    }
    EXPECT_FALSE(LocalPathOfUri(escaped));
    EXPECT_TRUE(LocalPathOfUri("file:///" + std::string(4000, 'a')));
}

TEST(FileUri, FileUriForRoundTripsAwkwardNames) {
    for (const std::string path : {"/a b/c.mp3", "/x/#1%20?.mp3", "/\xca\xe8\xed\xee #.mp3",
                                   "/Кино — Группа.mp3", "/semi;colon&'\".mp3"}) {
        const std::string uri = FileUriFor(path);
        EXPECT_TRUE(uri.starts_with("file:///")) << path;
        EXPECT_EQ(uri.find_first_of(" #?\"", 7), std::string::npos) << uri;
        EXPECT_EQ(LocalPathOfUri(uri), path) << uri;
    }
}

TEST(FileUri, UrisOfListLeavesOutCommentsAndBlankLines) {
    EXPECT_EQ(UrisOfList("# from a file manager\r\nfile:///a.mp3\r\n\r\nfile:///b\n"),
              (std::vector<std::string>{"file:///a.mp3", "file:///b"}));
}

}  // namespace
}  // namespace mp3skelno
