// What the media player keeps from one open to the next: nothing that grows. A listening session
// opens a file per track, so a few kilobytes kept per open add up over an evening.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "playback/media_player.h"
#include "scratch_dir.h"
#include "tag_builder.h"
#include "test_home.h"

namespace mp3skelno {
namespace {

const std::string kDemoDir = MP3SKELNO_DEMO_DIR;

long HeapInUse() {
    return static_cast<long>(mallinfo2().uordblks);
}

// The least heap growth per open of three runs of track after track: pools and caches make the
// heap wander a little, a leak shows in each run. Every open also changes the volume and seeks,
// as a listener does.
long LeastGrowthPerOpen(TMediaPlayer& player, const std::string (&files)[2]) {
    const auto open_tracks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            player.SetFileName(files[i % 2]);
            player.OpenAndWait();
            player.SetVolume(i % 2 ? 30 : 80);
            player.Play();
            player.Seek(1000);
            player.PollMessages();
        }
    };
    open_tracks(50);  // pools and caches filled
    constexpr int kOpens = 100;
    long least = 0;
    for (int run = 0; run < 3; ++run) {
        const long before = HeapInUse();
        open_tracks(kOpens);
        const long per_open = (HeapInUse() - before) / kOpens;
        least = run == 0 ? per_open : std::min(least, per_open);
    }
    return least;
}

// GStreamer 1.22's playsink leaked the volume element it inserts for software volume, with its
// two pads, at every return to NULL: about 4 KB an open.
TEST(MediaPlayerResources, OpeningTrackAfterTrackDoesNotGrowTheHeap) {
    if (HeapInUse() == 0) {
        GTEST_SKIP() << "the allocator does not report its use (a sanitizer's allocator)";
    }
    TMediaPlayer player("fakesink sync=true");
    const std::string files[] = {kDemoDir + "/01 Sine 440.mp3", kDemoDir + "/02 Kino.mp3"};
    const long least = LeastGrowthPerOpen(player, files);
    std::printf("least heap growth per open: %ld bytes\n", least);
    EXPECT_LT(least, 1536);
}

// The same with loudness evened out, over a file that carries ReplayGain values: the stage that
// reads them lives as long as the player, whatever each file says.
TEST(MediaPlayerResources, EvenedOutLoudnessDoesNotGrowTheHeap) {
    if (HeapInUse() == 0) {
        GTEST_SKIP() << "the allocator does not report its use (a sanitizer's allocator)";
    }
    const test::ScratchDir dir;
    const std::string tagged = dir / "tagged.mp3";
    {
        const test::Bytes tag =
            test::Id3v2Builder(3)
                .Text("TXXX", std::string("REPLAYGAIN_TRACK_GAIN") + '\0' + "-6.02 dB", 0)
                .Text("TXXX", std::string("REPLAYGAIN_ALBUM_GAIN") + '\0' + "-3.01 dB", 0)
                .Build();
        std::ifstream tone(kDemoDir + "/01 Sine 440.mp3", std::ios::binary);
        std::ofstream out(tagged, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tag.data()),
                  static_cast<std::streamsize>(tag.size()));
        out << tone.rdbuf();
    }
    TMediaPlayer player("fakesink sync=true");
    player.SetLoudnessMode(TLoudnessMode::Album);
    const std::string files[] = {tagged, kDemoDir + "/02 Kino.mp3"};
    const long least = LeastGrowthPerOpen(player, files);
    std::printf("least heap growth per open, loudness evened out: %ld bytes\n", least);
    EXPECT_LT(least, 1536);
}

}  // namespace
}  // namespace mp3skelno

int main(int argc, char** argv) {
    const mp3skelno::test::TestHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
