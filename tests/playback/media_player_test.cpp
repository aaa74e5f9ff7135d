#include "playback/media_player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "test_home.h"

namespace mp3skelno {
namespace {

namespace fs = std::filesystem;
using Mode = TMediaPlayer::TMPModes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kDemoDir = MP3SKELNO_DEMO_DIR;
const std::string kSine = kDemoDir + "/01 Sine 440.mp3";  // 4 s, constant bit rate
const char kSink[] = "fakesink sync=true";

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Polls the player's messages until `done` holds or a generous bound passes.
bool WaitFor(TMediaPlayer& player, const std::function<bool()>& done,
             std::chrono::milliseconds bound = 4000ms) {
    const auto until = Clock::now() + bound;
    while (Clock::now() < until) {
        player.PollMessages();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string OpenError(TMediaPlayer& player, const std::string& path) {
    player.SetFileName(path);
    try {
        player.Open();
    } catch (const EMCIDeviceError& e) {
        return e.what();
    }
    return "(opened)";
}

void ExpectNothingOpen(TMediaPlayer& player) {
    EXPECT_EQ(player.GetMode(), Mode::NotOpen);
    for (auto op : {&TMediaPlayer::Play, &TMediaPlayer::Pause, &TMediaPlayer::Stop}) {
        try {
            (player.*op)();
            ADD_FAILURE() << "no error with nothing open";
        } catch (const EMCIDeviceError& e) {
            EXPECT_STREQ(e.what(), "No MCI device open");
        }
    }
}

TEST(MediaPlayer, PlayPauseStopNeedAnOpenFile) {
    TMediaPlayer player(kSink);
    ExpectNothingOpen(player);

    player.SetFileName(kSine);
    player.Open();
    player.Close();
    ExpectNothingOpen(player);
}

TEST(MediaPlayer, RejectsABadAudioSinkDescription) {
    EXPECT_THROW(TMediaPlayer("nosuchsinkelement"), EMCIDeviceError);
}

// Every failed open throws the media system's message and leaves nothing open, also when a
// file was open and playing before.
TEST(MediaPlayer, OpenFailuresLeaveNothingOpen) {
    test::ScratchDir dir;
    WriteFile(dir / "text.mp3", std::string(2000, 'x') + "\nplain text, no audio\n");
    std::string junk;
    for (unsigned i = 0; i < 4096; ++i) {
        junk += static_cast<char>((i * 2654435761u) >> 24);  // no type GStreamer knows
    }
    WriteFile(dir / "junk.mp3", junk);
    WriteFile(dir / "empty.mp3", "");
    fs::create_directory(dir / "folder.mp3");
    ASSERT_EQ(mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.mp3");
    // An AMR narrow-band stream: the type is known, but no decoder is installed for it.
    std::string amr = "#!AMR\n";
    for (int i = 0; i < 50; ++i) {
        amr += '\x3c' + std::string(31, '\x55');
    }
    WriteFile(dir / "amr.mp3", amr);

    struct Case {
        std::string path;
        std::string message;  // as GStreamer words it in the C locale
    };
    const std::vector<Case> cases = {
        {dir / "missing.mp3", "Resource not found."},
        {"", "Resource not found."},
        {dir / "text.mp3", "This appears to be a text file"},
        {dir / "junk.mp3", "Could not determine type of stream."},
        {dir / "empty.mp3", "Stream contains no data."},
        {dir / "folder.mp3", "\"" + (dir / "folder.mp3") + "\" is a directory."},
        {dir / "fifo.mp3", "Could not open resource for reading."},
        {dir / "zero.mp3", "Could not open resource for reading."},
        // GStreamer only says "a plug-in"; the player names the decoder that is missing.
        {dir / "amr.mp3",
         "Your GStreamer installation is missing a plug-in. "
         "Adaptive Multi Rate (AMR) decoder"},
    };
    TMediaPlayer player(kSink);
    for (const Case& c : cases) {
        SCOPED_TRACE("path: '" + c.path + "'");
        player.SetFileName(kSine);
        player.Open();
        player.Play();

        const auto start = Clock::now();
        const std::string message = OpenError(player, c.path);
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(player.GetFileName(), c.path);
        ExpectNothingOpen(player);
    }
}

TEST(MediaPlayer, OpensEveryDemoFile) {
    TMediaPlayer player(kSink);
    for (const auto& entry : fs::directory_iterator(kDemoDir)) {
        if (entry.path().extension() != ".mp3") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        player.SetFileName(entry.path().string());
        EXPECT_NO_THROW(player.Open());
        EXPECT_EQ(player.GetMode(), Mode::Stopped);
        EXPECT_EQ(player.GetPositionMs(), 0);
    }
}

// The position advances while playing, holds while paused or stopped, and continues from
// where it was; a new Open starts from the beginning.
TEST(MediaPlayer, PositionFollowsPlayPauseStop) {
    TMediaPlayer player(kSink);
    player.SetFileName(kSine);
    player.Open();
    EXPECT_EQ(player.GetMode(), Mode::Stopped);

    player.Play();
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    ASSERT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() >= 300; }));

    player.Pause();
    EXPECT_EQ(player.GetMode(), Mode::Paused);
    const std::int64_t paused_at = player.GetPositionMs();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(player.GetPositionMs(), paused_at + 50);

    player.Pause();
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    ASSERT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() >= paused_at + 300; }));

    player.Stop();
    EXPECT_EQ(player.GetMode(), Mode::Stopped);
    const std::int64_t stopped_at = player.GetPositionMs();
    EXPECT_GE(stopped_at, paused_at + 300);
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(player.GetPositionMs(), stopped_at + 50);
    player.Pause();  // does nothing when stopped
    EXPECT_EQ(player.GetMode(), Mode::Stopped);

    player.Play();
    ASSERT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() >= stopped_at + 200; }));

    player.Open();
    player.Play();
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    EXPECT_LT(player.GetPositionMs(), stopped_at);
    EXPECT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() > 0; }));
}

// At the end the player stops there; Play then starts the track over.
TEST(MediaPlayer, PlayAfterTheEndRewinds) {
    TMediaPlayer player(kSink);
    player.SetFileName(kSine);
    player.Open();
    player.Play();
    ASSERT_TRUE(WaitFor(
        player, [&] { return player.GetMode() == Mode::Stopped; }, 10s));
    EXPECT_GE(player.GetPositionMs(), 3500);
    EXPECT_TRUE(player.LastError().empty()) << player.LastError();

    player.Pause();  // nothing to resume at the end
    EXPECT_EQ(player.GetMode(), Mode::Stopped);

    player.Play();
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    ASSERT_TRUE(WaitFor(player, [&] {
        const std::int64_t position = player.GetPositionMs();
        return position > 0 && position < 2000;
    }));
}

// File names reach GStreamer as bytes: URI syntax characters, Cyrillic and bytes that are not
// valid UTF-8 (a Windows-1251 name) all play.
TEST(MediaPlayer, PlaysFilesWithAwkwardNames) {
    test::ScratchDir dir;
    const std::vector<std::string> names = {
        "with space.mp3",    "hash#1.mp3",           "percent%20and%.mp3",         "question?.mp3",
        "Кино — Группа.mp3", "\xca\xe8\xed\xee.mp3", "semi;colon&amp'quote\".mp3",
    };
    TMediaPlayer player(kSink);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        fs::copy_file(kSine, path);
        player.SetFileName(path);
        ASSERT_NO_THROW(player.Open());
        player.Play();
        EXPECT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() > 0; }));
        EXPECT_EQ(player.GetMode(), Mode::Playing);
    }
}

// A file deleted while playing plays on from the open handle; one cut short ends early, and
// Play after that end finds nothing to play. PollMessages never throws on the way.
TEST(MediaPlayer, FileChangedWhilePlayingIsHandledQuietly) {
    test::ScratchDir dir;
    TMediaPlayer player(kSink);
    for (const bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "truncated" : "deleted");
        const std::string path = dir / "going.mp3";
        fs::copy_file(kSine, path, fs::copy_options::overwrite_existing);
        player.SetFileName(path);
        player.Open();
        player.Play();
        ASSERT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() > 100; }));
        if (truncate) {
            fs::resize_file(path, 0);
            EXPECT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));
            EXPECT_LT(player.GetPositionMs(), 3500);
        } else {
            fs::remove(path);
            WaitFor(
                player, [] { return false; }, 300ms);
            EXPECT_EQ(player.GetMode(), Mode::Playing);
        }
        EXPECT_NO_THROW(player.Stop());
        EXPECT_NO_THROW(player.Play());
        EXPECT_NO_THROW(WaitFor(
            player, [] { return false; }, 300ms));
        EXPECT_NE(player.GetMode(), Mode::NotOpen);
    }
}

// An error on the bus while playing (here a test element that fails after some buffers) stops
// playback quietly: the file stays open, the message is kept, and Play tries again from the
// start.
TEST(MediaPlayer, ErrorWhilePlayingStopsQuietly) {
    TMediaPlayer player("identity error-after=20 ! fakesink sync=true");
    player.SetFileName(kSine);
    player.Open();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        player.Play();
        EXPECT_EQ(player.GetMode(), Mode::Playing);
        ASSERT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));
        EXPECT_EQ(player.LastError(), "Failed after iterations as requested.");
        EXPECT_EQ(player.GetPositionMs(), 0);
        EXPECT_NO_THROW(player.Pause());
        EXPECT_NO_THROW(player.Stop());
        EXPECT_EQ(player.GetMode(), Mode::Stopped);
    }
    player.Open();  // a fresh open forgets the old error
    EXPECT_TRUE(player.LastError().empty());
}

TEST(MediaPlayer, SurvivesRapidCommandSequences) {
    TMediaPlayer player(kSink);
    player.SetFileName(kSine);
    for (int round = 0; round < 20; ++round) {
        if (round % 5 == 0) {
            player.Open();
        }
        player.Play();
        player.Pause();
        player.Pause();
        player.Stop();
        player.Play();
        player.Stop();
        player.Stop();
        player.Pause();
        player.Play();
        player.PollMessages();
    }
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    EXPECT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() > 100; }));
    EXPECT_TRUE(player.LastError().empty()) << player.LastError();
    player.Close();
    EXPECT_EQ(player.GetMode(), Mode::NotOpen);
}

}  // namespace
}  // namespace mp3skelno

int main(int argc, char** argv) {
    const mp3skelno::test::TestHome home;
    // GStreamer's messages follow the locale; the expected texts are the untranslated ones.
    setenv("LC_ALL", "C", 1);
    unsetenv("LANGUAGE");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
