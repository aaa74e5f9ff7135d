// The file URIs the service gives and takes: names as bytes, whatever they hold.
#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QRegularExpression>
#include <optional>
#include <string>

#include "mpris/mpris_service.h"

namespace mp3skelno {
namespace {

TEST(MprisUri, LocalPathFromUri) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///music/a%20b.mp3", "/music/a b.mp3"},
        {"FILE:///music/x.mp3", "/music/x.mp3"},
        {"file://localhost/music/x.mp3", "/music/x.mp3"},
        {"file:///music/%23hash%25.mp3#fragment", "/music/#hash%.mp3"},
        {"file:///music/q.mp3?query", "/music/q.mp3"},
        {"file:///%CA%E8%ED%EE.mp3", "/\xca\xe8\xed\xee.mp3"},  // Windows-1251 bytes
        {"file:///music/%D0%9A%D0%B8%D0%BD%D0%BE.mp3", "/music/Кино.mp3"},
        {"file://otherhost/music/x.mp3", std::nullopt},
        {"http://example.org/x.mp3", std::nullopt},
        {"/music/x.mp3", std::nullopt},
        {"file://", std::nullopt},
        {"file:///music/a%00b.mp3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalPathFromUri(QString::fromUtf8(c.uri)), c.path) << c.uri;
    }
}

TEST(MprisUri, FileUriForRoundTripsAwkwardNames) {
    for (const std::string path : {"/a b/c.mp3", "/x/#1%20?.mp3", "/\xca\xe8\xed\xee #.mp3",
                                   "/Кино — Группа.mp3", "/semi;colon&'\".mp3"}) {
        const QString uri = FileUriFor(path);
        EXPECT_TRUE(uri.startsWith("file:///")) << path;
        EXPECT_EQ(LocalPathFromUri(uri), path) << uri.toStdString();
    }
}

TEST(MprisUri, TrackIdsAreObjectPathsStableForAPath) {
    const QString id = TrackIdFor("/\xca\xe8\xed\xee #.mp3");
    EXPECT_TRUE(QDBusObjectPath(id).path() == id);
    EXPECT_TRUE(id.contains(QRegularExpression("^(/[A-Za-z0-9_]+)+$"))) << id.toStdString();
    EXPECT_FALSE(id.startsWith("/org/mpris/")) << "MPRIS 2 keeps /org/mpris for its own paths";
    EXPECT_EQ(TrackIdFor("/\xca\xe8\xed\xee #.mp3"), id);
    EXPECT_NE(TrackIdFor("/a.mp3"), TrackIdFor("/b.mp3"));
    EXPECT_EQ(TrackIdFor(""), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

}  // namespace
}  // namespace mp3skelno
