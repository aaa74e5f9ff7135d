// The track ids the service gives: object paths, whatever bytes a file name holds.
#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QRegularExpression>
#include <string>

#include "mpris/mpris_service.h"

namespace mp3skelno {
namespace {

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
