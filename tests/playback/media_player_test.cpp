#include "playback/media_player.h"

#include "play/play_control.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "tag_builder.h"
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

// Silent MPEG-1 Layer III frames, 1152 samples at 44100 Hz each (39 make a second), with no
// header that states a length: GStreamer's length is the one the frames make.
void WriteSilence(const std::string& path, int frames) {
    const test::Bytes frame = test::MpegFrame();
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < frames; ++i) {
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size()));
    }
}

// The demo tone behind an ID3v2 tag carrying ReplayGain values, as taggers write them: TXXX
// frames named REPLAYGAIN_..., each value a number of dB.
void WriteWithLoudness(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& values) {
    test::Id3v2Builder tag(3);
    for (const auto& [name, value] : values) {
        tag.Text("TXXX", name + '\0' + value, 0);
    }
    const test::Bytes bytes = tag.Build();
    std::ifstream tone(kSine, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out << tone.rdbuf();
}

// The loudest of `samples` 16-bit samples of a raw file, from sample `from` on.
int LoudestSample(const std::string& raw, std::size_t from = 0,
                  std::size_t samples = static_cast<std::size_t>(-1)) {
    std::ifstream in(raw, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * sizeof(std::int16_t)));
    int loudest = 0;
    std::int16_t sample = 0;
    for (std::size_t i = 0; i < samples && in.read(reinterpret_cast<char*>(&sample), sizeof sample);
         ++i) {
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

std::int64_t FramesMs(int frames) {
    return frames * 1152 * 1000 / 44100;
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
        player.OpenAndWait();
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

// Writes down what the player reports, one line each, positions rounded to tenths of a second.
class RecordingObserver : public TMediaPlayerObserver {
  public:
    void ModeChanged(Mode mode) override {
        static const char* const kNames[] = {"NotOpen", "Stopped", "Playing", "Paused"};
        reports.push_back(std::string("mode ") + kNames[static_cast<int>(mode)]);
    }
    void TrackEnded() override { reports.push_back("ended"); }
    void TrackChanged(const std::string& path) override {
        reports.push_back("changed " + fs::path(path).filename().string());
    }
    void PlaybackFailed(const std::string& message) override {
        reports.push_back("failed " + message);
    }
    void OpenFailed(const std::string& message) override {
        reports.push_back("open failed " + message);
    }
    void Seeked(std::int64_t ms) override {
        reports.push_back("seeked " + std::to_string((ms + 50) / 100 * 100));
    }
    void VolumeChanged(int percent) override {
        reports.push_back("volume " + std::to_string(percent));
    }
    std::vector<std::string> Take() { return std::exchange(reports, {}); }

    std::vector<std::string> reports;
};

TEST(MediaPlayer, PlayPauseStopNeedAnOpenFile) {
    TMediaPlayer player(kSink);
    ExpectNothingOpen(player);

    player.SetFileName(kSine);
    player.OpenAndWait();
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
        player.OpenAndWait();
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
        EXPECT_NO_THROW(player.OpenAndWait());
        EXPECT_EQ(player.GetMode(), Mode::Stopped);
        EXPECT_EQ(player.GetPositionMs(), 0);
    }
}

// The position advances while playing, holds while paused or stopped, and continues from
// where it was; a new Open starts from the beginning.
TEST(MediaPlayer, PositionFollowsPlayPauseStop) {
    TMediaPlayer player(kSink);
    player.SetFileName(kSine);
    player.OpenAndWait();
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

    player.OpenAndWait();
    player.Play();
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    EXPECT_LT(player.GetPositionMs(), stopped_at);
    EXPECT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() > 0; }));
}

// At the end the player stops there; Play then starts the track over.
TEST(MediaPlayer, PlayAfterTheEndRewinds) {
    TMediaPlayer player(kSink);
    player.SetFileName(kSine);
    player.OpenAndWait();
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
        ASSERT_NO_THROW(player.OpenAndWait());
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
        player.OpenAndWait();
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
    RecordingObserver observer;
    player.AddObserver(&observer);
    player.SetFileName(kSine);
    player.OpenAndWait();
    observer.Take();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        player.Play();
        EXPECT_EQ(player.GetMode(), Mode::Playing);
        ASSERT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));
        EXPECT_EQ(player.LastError(), "Failed after iterations as requested.");
        EXPECT_EQ(observer.Take(),
                  (std::vector<std::string>{"mode Playing", "mode Stopped",
                                            "failed Failed after iterations as requested."}));
        EXPECT_EQ(player.GetPositionMs(), 0);
        EXPECT_NO_THROW(player.Pause());
        EXPECT_NO_THROW(player.Stop());
        EXPECT_EQ(player.GetMode(), Mode::Stopped);
    }
    player.OpenAndWait();  // a fresh open forgets the old error
    EXPECT_TRUE(player.LastError().empty());
}

// Every change reaches the observers once, after the player is in its new state; the end of the
// track comes after the stop it causes, and a removed observer hears nothing more.
TEST(MediaPlayer, ReportsModesSeeksAndTheEndToItsObservers) {
    TMediaPlayer player(kSink);
    RecordingObserver observer;
    struct ModeCheck : TMediaPlayerObserver {
        explicit ModeCheck(TMediaPlayer& p) : player(p) {}
        void ModeChanged(Mode mode) override { EXPECT_EQ(player.GetMode(), mode); }
        TMediaPlayer& player;
    } check(player);
    player.AddObserver(&observer);
    player.AddObserver(&check);

    player.SetFileName(kSine);
    player.OpenAndWait();
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"mode Stopped"}));
    player.OpenAndWait();  // closes first
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"mode NotOpen", "mode Stopped"}));
    player.Stop();  // nothing changes, nothing is said
    EXPECT_TRUE(observer.Take().empty());

    player.Play();
    player.Seek(3000);
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"mode Playing", "seeked 3000"}));
    ASSERT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"mode Stopped", "ended"}));

    player.Play();  // from the start again
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"mode Playing", "seeked 0"}));

    player.RemoveObserver(&observer);
    player.Close();
    EXPECT_TRUE(observer.Take().empty());
}

// The next file follows in the same stream: no end and no stop between the two, the position
// going on from the first file's end as the clock does, and the observers told of the new file
// with its own length.
TEST(MediaPlayer, GoesOnToTheNextFileWithoutAGap) {
    test::ScratchDir dir;
    const std::string first = dir / "first.mp3";
    const std::string second = dir / "second.mp3";
    constexpr int kFirstFrames = 39;   // about 1 s
    constexpr int kSecondFrames = 77;  // about 2 s
    WriteSilence(first, kFirstFrames);
    WriteSilence(second, kSecondFrames);
    TMediaPlayer player(kSink);
    RecordingObserver observer;
    player.AddObserver(&observer);
    player.SetFileName(first);
    player.SetNextFileName(second);
    player.OpenAndWait();
    observer.Take();

    // Where the two files are, as one timeline, against the time gone by since Play. Just after
    // the change the stream may still answer the first file's position for a moment (seen under
    // the sanitizers): those samples say nothing of a gap, which the total time below would show.
    std::int64_t worst_drift_ms = 0;
    std::optional<Clock::time_point> changed_at;
    const auto start = Clock::now();
    player.Play();
    ASSERT_TRUE(WaitFor(
        player,
        [&] {
            const bool second_plays = player.GetFileName() == second;
            if (second_plays && !changed_at) {
                changed_at = Clock::now();
            }
            const bool settling = changed_at && Clock::now() - *changed_at < 300ms;
            const std::int64_t played =
                (second_plays ? FramesMs(kFirstFrames) : 0) + player.GetPositionMs();
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            if (player.GetMode() == Mode::Playing && !settling) {
                worst_drift_ms = std::max(worst_drift_ms, std::abs(elapsed.count() - played));
            }
            return player.GetMode() != Mode::Playing;
        },
        8s));
    const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"mode Playing", "changed second.mp3",
                                                         "mode Stopped", "ended"}));
    EXPECT_EQ(player.GetFileName(), second);
    EXPECT_NEAR(player.GetDurationMs(), FramesMs(kSecondFrames), 30);
    EXPECT_LT(worst_drift_ms, 150);
    EXPECT_NEAR(total.count(), FramesMs(kFirstFrames) + FramesMs(kSecondFrames), 300);
    EXPECT_TRUE(player.LastError().empty()) << player.LastError();
}

// Groups of files as a window's order shows them, each file a place.
class FileOrder : public TPlayOrder {
  public:
    struct Place : TOrderPlace {
        Place(std::size_t g, std::size_t i) : group(g), index(i) {}
        std::size_t group;
        std::size_t index;
    };
    explicit FileOrder(std::vector<std::vector<std::string>> groups) : groups_(std::move(groups)) {}

    TPlace At(std::size_t group, std::size_t index) const {
        return std::make_shared<Place>(group, index);
    }
    TPlace After(const TPlace& place) const override { return Step(place, +1); }
    TPlace Before(const TPlace& place) const override { return Step(place, -1); }
    bool Same(const TPlace& a, const TPlace& b) const override {
        const auto* x = dynamic_cast<const Place*>(a.get());
        const auto* y = dynamic_cast<const Place*>(b.get());
        return x == nullptr || y == nullptr ? x == y : x->group == y->group && x->index == y->index;
    }
    TTrackInfo Track(const TPlace& place) const override {
        const std::string path = PlayablePath(place);
        return {path, fs::path(path).stem().string(), {}, {}};
    }
    std::string PlayablePath(const TPlace& place) const override {
        const auto* at = dynamic_cast<const Place*>(place.get());
        return at == nullptr ? std::string() : groups_[at->group][at->index];
    }
    TPlace Find(const std::string&) override { return nullptr; }

  private:
    TPlace Step(const TPlace& place, int step) const {
        const auto* at = dynamic_cast<const Place*>(place.get());
        if (at == nullptr) {
            return nullptr;
        }
        const auto index = static_cast<std::ptrdiff_t>(at->index) + step;
        if (index < 0 || static_cast<std::size_t>(index) >= groups_[at->group].size()) {
            return nullptr;
        }
        return At(at->group, static_cast<std::size_t>(index));
    }

    std::vector<std::vector<std::string>> groups_;
};

class SilentView : public TPlayView {
  public:
    void Select(const TPlace&) override {}
    void Show(const TPlace&, TShowFor) override {}
    TPlace LooseFile(const std::string&) override { return nullptr; }
    void SayPlayStatus(TPlayStatus, const std::exception*) override {}
};

// The player as the play control drives it, with the files it is told follow written down.
class NamingPlayer : public TPlayer {
  public:
    explicit NamingPlayer(TMediaPlayer& player) : player_(player) {}
    TPlayMode GetMode() const override { return player_.GetMode(); }
    void SetFileName(std::string path) override { player_.SetFileName(std::move(path)); }
    const std::string& GetFileName() const override { return player_.GetFileName(); }
    void SetNextFileName(std::string path) override {
        named.push_back(fs::path(path).filename().string());
        player_.SetNextFileName(std::move(path));
    }
    void Open() override { player_.OpenAndWait(); }
    void Play() override { player_.Play(); }
    void Pause() override { player_.Pause(); }
    void Stop() override { player_.Stop(); }
    void Hold() override { player_.Hold(); }
    void Seek(std::int64_t ms) override { player_.Seek(ms); }

    std::vector<std::string> named;

  private:
    TMediaPlayer& player_;
};

// The player's reports handed to the play control as the window hands them, and written down.
class ControlFeed : public RecordingObserver {
  public:
    explicit ControlFeed(TPlayControl& control) : control_(control) {}
    void ModeChanged(Mode mode) override {
        RecordingObserver::ModeChanged(mode);
        control_.ModeChanged();
    }
    void TrackChanged(const std::string& path) override {
        RecordingObserver::TrackChanged(path);
        control_.TrackChanged(path);
    }

  private:
    TPlayControl& control_;
};

// Playing on with a track queued from another album: the queued file is the one named ahead, it
// follows in the same stream, with no end between and on time, and the file named after it is the
// one after the track that played before the queue.
TEST(MediaPlayer, PlaysOnIntoAQueuedTrackWithoutAGap) {
    test::ScratchDir dir;
    constexpr int kFrames = 39;  // about 1 s each
    for (const char* name : {"a1", "a2", "queued"}) {
        WriteSilence(dir / (std::string(name) + ".mp3"), kFrames);
    }
    FileOrder order({{dir / "a1.mp3", dir / "a2.mp3"}, {dir / "queued.mp3"}});
    TMediaPlayer player(kSink);
    NamingPlayer naming(player);
    SilentView view;
    TPlayControl control(naming, order, view);
    ControlFeed feed(control);
    player.AddObserver(&feed);
    control.SetPlaysOn(true);
    control.Select(order.At(0, 0));
    control.Sequence().Enqueue(order.At(1, 0));
    const auto start = Clock::now();
    control.PlayShown();
    const auto changed = [&] {
        return !feed.reports.empty() && feed.reports.back().starts_with("changed");
    };
    ASSERT_TRUE(WaitFor(
        player, [&] { return player.GetMode() != Mode::Playing || changed(); }, 5s));
    const auto changed_after =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    player.RemoveObserver(&feed);
    player.Stop();

    EXPECT_EQ(feed.Take(),
              (std::vector<std::string>{"mode Stopped", "mode Playing", "changed queued.mp3"}));
    EXPECT_EQ(naming.named, (std::vector<std::string>{"queued.mp3", "a2.mp3"}));
    EXPECT_EQ(control.CurrentTrack().path, dir / "queued.mp3");
    EXPECT_TRUE(control.Sequence().Queue().empty());
    EXPECT_NEAR(changed_after.count(), FramesMs(kFrames), 250);
    EXPECT_TRUE(player.LastError().empty()) << player.LastError();
}

// Where nothing can follow, the first file ends as it always did: stopped at its end.
TEST(MediaPlayer, StopsAtTheEndWhenTheNextFileCannotFollow) {
    test::ScratchDir dir;
    const std::string first = dir / "first.mp3";
    const std::string second = dir / "second.mp3";
    WriteSilence(first, 39);
    WriteSilence(second, 39);
    const struct {
        const char* name;
        std::function<void(TMediaPlayer&)> arrange;
    } cases[] = {
        {"none set", [](TMediaPlayer&) {}},
        {"cleared",
         [&](TMediaPlayer& p) {
             p.SetNextFileName(second);
             p.SetNextFileName("");
         }},
        {"gone", [&](TMediaPlayer& p) { p.SetNextFileName(dir / "missing.mp3"); }},
        {"a folder", [&](TMediaPlayer& p) { p.SetNextFileName(dir.path()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMediaPlayer player(kSink);
        RecordingObserver observer;
        player.AddObserver(&observer);
        player.SetFileName(first);
        c.arrange(player);
        player.OpenAndWait();
        player.Play();
        ASSERT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));
        EXPECT_EQ(observer.Take(), (std::vector<std::string>{"mode Stopped", "mode Playing",
                                                             "mode Stopped", "ended"}));
        EXPECT_EQ(player.GetFileName(), first);
        EXPECT_TRUE(player.LastError().empty()) << player.LastError();
    }
}

// Seeking keeps the mode and lands inside the track whatever is asked; after the end, a seek back
// makes Play continue from there rather than from the start.
TEST(MediaPlayer, SeeksWithinTheTrackInEveryMode) {
    TMediaPlayer player(kSink);
    player.Seek(1000);  // nothing open: nothing happens
    EXPECT_EQ(player.GetMode(), Mode::NotOpen);

    player.SetFileName(kSine);
    player.OpenAndWait();
    EXPECT_NEAR(player.GetDurationMs(), 4000, 100);

    struct Case {
        std::int64_t to;
        std::int64_t expected;
    };
    for (const Case c : {Case{1500, 1500}, Case{-700, 0}, Case{999999, player.GetDurationMs()}}) {
        SCOPED_TRACE(c.to);
        player.Seek(c.to);
        EXPECT_EQ(player.GetMode(), Mode::Stopped);
        EXPECT_NEAR(player.GetPositionMs(), c.expected, 60);
    }

    player.Seek(2000);
    player.Play();
    player.Pause();
    player.Seek(1000);
    EXPECT_EQ(player.GetMode(), Mode::Paused);
    EXPECT_NEAR(player.GetPositionMs(), 1000, 60);
    player.Pause();
    player.Seek(3600);
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    ASSERT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));

    player.Seek(2000);
    player.Play();
    std::this_thread::sleep_for(200ms);
    EXPECT_GE(player.GetPositionMs(), 2000);

    player.Close();
    EXPECT_EQ(player.GetDurationMs(), 0);
}

// The volume stays what was set, through new opens and across failed ones, within 0-100 %.
TEST(MediaPlayer, KeepsTheVolumeAcrossOpens) {
    TMediaPlayer player(kSink);
    RecordingObserver observer;
    player.AddObserver(&observer);
    EXPECT_EQ(player.GetVolume(), 100);
    player.SetVolume(35);
    player.SetVolume(35);
    player.SetVolume(-5);
    player.SetVolume(250);
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"volume 35", "volume 0", "volume 100"}));
    player.SetVolume(42);
    player.SetFileName(kSine);
    player.OpenAndWait();
    player.Play();
    EXPECT_EQ(OpenError(player, "/nonexistent.mp3"), "Resource not found.");
    player.SetFileName(kSine);
    player.OpenAndWait();
    EXPECT_EQ(player.GetVolume(), 42);
}

// The volume reaches the sound, at every open: the samples written out are silent at 0 %, and at
// 50 % an eighth of those at 100 % (a cubic curve, as desktop mixers use).
TEST(MediaPlayer, TheVolumeReachesTheSound) {
    test::ScratchDir dir;
    const std::string raw = dir / "out.raw";
    TMediaPlayer player("audioconvert ! audio/x-raw,format=S16LE ! filesink location=" + raw);
    const auto loudest_at = [&](int percent) {
        player.SetVolume(percent);
        player.SetFileName(kSine);
        player.OpenAndWait();
        player.Play();
        EXPECT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));
        std::ifstream in(raw, std::ios::binary);
        int loudest = 0;
        std::int16_t sample = 0;
        std::size_t samples = 0;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
            ++samples;
        }
        EXPECT_GT(samples, 100000u);  // four seconds of stereo
        return loudest;
    };
    EXPECT_EQ(loudest_at(0), 0);
    const int full = loudest_at(100);
    EXPECT_GT(full, 10000);  // the tone is at -6 dB
    EXPECT_NEAR(loudest_at(50), full / 8.0, full / 50.0);
    EXPECT_EQ(loudest_at(0), 0);
}

// The files' ReplayGain values reach the sound as the mode picks them, under the volume: the
// samples written out are quieter by the gain chosen, a file without the value asked for takes
// the other one, and a file without values plays as it is.
TEST(MediaPlayer, EvensOutLoudnessByTheModeChosen) {
    test::ScratchDir dir;
    const std::string both = dir / "both.mp3";
    const std::string track_only = dir / "track_only.mp3";
    const std::string peak_known = dir / "peak_known.mp3";
    const std::string peak_unknown = dir / "peak_unknown.mp3";
    WriteWithLoudness(
        both, {{"REPLAYGAIN_TRACK_GAIN", "-6.02 dB"}, {"REPLAYGAIN_ALBUM_GAIN", "-12.04 dB"}});
    WriteWithLoudness(track_only, {{"replaygain_track_gain", "-6.02 dB"}});
    // Louder asked for: only as far as the loudest sample allows, none when it is not known.
    WriteWithLoudness(peak_known,
                      {{"REPLAYGAIN_TRACK_GAIN", "+12.04 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}});
    WriteWithLoudness(peak_unknown, {{"REPLAYGAIN_TRACK_GAIN", "+6.02 dB"}});
    const std::string raw = dir / "out.raw";
    TMediaPlayer player("audioconvert ! audio/x-raw,format=S16LE ! filesink location=" + raw);
    const auto loudest = [&](const std::string& path, TLoudnessMode mode, int volume) {
        player.SetLoudnessMode(mode);
        player.SetVolume(volume);
        player.SetFileName(path);
        player.OpenAndWait();
        player.Play();
        EXPECT_TRUE(WaitFor(player, [&] { return player.GetMode() == Mode::Stopped; }));
        return LoudestSample(raw);
    };
    const double full = loudest(kSine, TLoudnessMode::Off, 100);
    ASSERT_GT(full, 10000);

    using enum TLoudnessMode;
    const struct {
        const std::string& path;
        TLoudnessMode mode;
        int volume;
        double share;  // of the loudest sample as the file is
    } cases[] = {
        {kSine, Track, 100, 1.0},   {kSine, Album, 100, 1.0},      {both, Off, 100, 1.0},
        {both, Track, 100, 0.5},    {both, Album, 100, 0.25},      {track_only, Album, 100, 0.5},
        {both, Track, 50, 0.5 / 8}, {peak_known, Track, 100, 2.0}, {peak_unknown, Track, 100, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.path).filename().string() + " mode " +
                     std::to_string(static_cast<int>(c.mode)) + " volume " +
                     std::to_string(c.volume));
        EXPECT_NEAR(loudest(c.path, c.mode, c.volume), full * c.share, full / 50);
        EXPECT_EQ(player.GetLoudnessMode(), c.mode);
    }
}

// A file played on to without a gap is evened out by its own values, not by those of the file
// before: here one at -6 dB followed by one without values, which plays as it is.
TEST(MediaPlayer, TheNextFileWithoutAGapHasItsOwnLoudness) {
    test::ScratchDir dir;
    const std::string quieter = dir / "quieter.mp3";
    const std::string plain = dir / "plain.mp3";
    WriteWithLoudness(quieter, {{"REPLAYGAIN_TRACK_GAIN", "-6.02 dB"}});
    fs::copy_file(kSine, plain);
    const std::string raw = dir / "out.raw";
    TMediaPlayer player("audioconvert ! audio/x-raw,format=S16LE ! filesink location=" + raw);
    player.SetLoudnessMode(TLoudnessMode::Track);
    player.SetFileName(quieter);
    player.SetNextFileName(plain);
    player.OpenAndWait();
    player.Play();
    ASSERT_TRUE(WaitFor(
        player, [&] { return player.GetMode() == Mode::Stopped; }, 10s));
    ASSERT_EQ(player.GetFileName(), plain);

    constexpr std::size_t kSecond = 2 * 44100;  // stereo samples
    const int first = LoudestSample(raw, 0, 3 * kSecond);
    const int second = LoudestSample(raw, 5 * kSecond, 3 * kSecond);
    EXPECT_GT(second, 10000);
    EXPECT_NEAR(first, second * 0.5, second / 50);
}

// Opens that hang, as on a share that stopped answering, until the test lets their file go. An
// open may outlive the test: the step holds what it waits on.
class HeldOpens {
  public:
    explicit HeldOpens(TMediaPlayer& player) {
        player.SetOpenStep([state = state_](const std::string& path) {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->all || !state->held.contains(path); });
        });
    }
    ~HeldOpens() { Release(); }
    void Hold(const std::string& path) {
        const std::lock_guard lock(state_->mutex);
        state_->held.insert(path);
    }
    void Release(const std::string& path = {}) {
        const std::lock_guard lock(state_->mutex);
        if (path.empty()) {
            state_->all = true;
        }
        state_->held.erase(path);
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::string> held;
        bool all = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Open returns at once and the open ends on the player's own thread; what was asked meanwhile
// takes effect once it is open, a later open or a close drops it, and a failure is reported once.
TEST(MediaPlayer, OpensOffTheCallersThreadAndFollowsWhatWasAskedMeanwhile) {
    test::ScratchDir dir;
    const std::string other = dir / "other.mp3";
    fs::copy_file(kSine, other);
    struct Case {
        const char* what;
        std::function<void(TMediaPlayer&, HeldOpens&)> meanwhile;
        Mode mode;  // once all opens ended
        std::string file;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"nothing asked", [](TMediaPlayer&, HeldOpens&) {}, Mode::Stopped, kSine, {"mode Stopped"}},
        {"play",
         [](TMediaPlayer& p, HeldOpens&) { p.Play(); },
         Mode::Playing,
         kSine,
         {"mode Stopped", "mode Playing"}},
        {"play, then pause",
         [](TMediaPlayer& p, HeldOpens&) { p.Play(), p.Pause(); },
         Mode::Paused,
         kSine,
         {"mode Stopped", "mode Paused"}},
        {"play, then stop",
         [](TMediaPlayer& p, HeldOpens&) { p.Play(), p.Stop(); },
         Mode::Stopped,
         kSine,
         {"mode Stopped"}},
        {"play from 2 s",
         [](TMediaPlayer& p, HeldOpens&) { p.Seek(2000), p.Play(); },
         Mode::Playing,
         kSine,
         {"mode Stopped", "seeked 2000", "mode Playing"}},
        {"closed",
         [](TMediaPlayer& p, HeldOpens&) { p.Play(), p.Close(); },
         Mode::NotOpen,
         kSine,
         {}},
        {"another file opened, and played",
         [&](TMediaPlayer& p, HeldOpens&) {
             p.SetFileName(other);
             p.Open();
             p.Play();
         },
         Mode::Playing,
         other,
         {"mode Stopped", "mode Playing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaPlayer player(kSink);
        HeldOpens held(player);
        RecordingObserver observer;
        player.AddObserver(&observer);
        held.Hold(kSine);
        player.SetFileName(kSine);
        const auto start = Clock::now();
        player.Open();
        c.meanwhile(player, held);
        EXPECT_LT(Clock::now() - start, 100ms);
        // The other file opens while the first still hangs.
        if (c.file == other) {
            ASSERT_TRUE(WaitFor(player, [&] { return player.GetMode() == c.mode; }));
        }
        std::this_thread::sleep_for(50ms);
        player.PollMessages();
        EXPECT_EQ(player.Opening(), c.file == kSine && c.mode != Mode::NotOpen);
        held.Release();
        ASSERT_TRUE(WaitFor(player, [&] { return !player.Opening(); }));
        std::this_thread::sleep_for(200ms);  // a dropped open that ended would have said so now
        player.PollMessages();
        EXPECT_EQ(player.GetMode(), c.mode);
        EXPECT_EQ(player.GetFileName(), c.file);
        EXPECT_EQ(observer.Take(), c.reports);
        if (c.mode == Mode::Playing) {
            const std::int64_t from = player.GetPositionMs();
            EXPECT_TRUE(WaitFor(player, [&] { return player.GetPositionMs() > from + 200; }));
        }
    }
}

// A player that goes (its window closed) while opens run waits for none of them: one held before
// it reached the file, and one in its state change. They end by themselves later, telling
// nobody and touching nothing the player had (the sanitizer build checks that).
TEST(MediaPlayer, GoesWithoutWaitingForTheOpensUnderWay) {
    for (const bool held_open : {true, false}) {
        SCOPED_TRACE(held_open ? "held before the file" : "in its state change");
        RecordingObserver observer;
        auto player = std::make_unique<TMediaPlayer>(kSink);
        HeldOpens held(*player);
        if (held_open) {
            held.Hold(kSine);
        }
        player->AddObserver(&observer);
        player->SetFileName(kSine);
        player->SetNextFileName(kSine);
        player->Open();
        player->Play();
        const auto start = Clock::now();
        player.reset();
        EXPECT_LT(Clock::now() - start, 100ms);
        held.Release();
        std::this_thread::sleep_for(300ms);  // the opener ends meanwhile
        EXPECT_EQ(observer.Take(), std::vector<std::string>{});
    }
}

TEST(MediaPlayer, AnOpenThatFailsOffTheCallersThreadIsReportedOnce) {
    test::ScratchDir dir;
    TMediaPlayer player(kSink);
    RecordingObserver observer;
    player.AddObserver(&observer);
    player.SetFileName(dir / "missing.mp3");
    player.Open();
    player.Play();
    ASSERT_TRUE(WaitFor(player, [&] { return !player.Opening(); }));
    std::this_thread::sleep_for(100ms);
    player.PollMessages();
    EXPECT_EQ(observer.Take(), std::vector<std::string>{"open failed Resource not found."});
    ExpectNothingOpen(player);
}

// A command given after an open failed on the opener's thread, but before its end was taken, takes
// the failure then: it is told once, and the command adds no "nothing open" error of its own.
TEST(MediaPlayer, ACommandMeetingAnOpenThatFailedTellsTheFailureOnce) {
    const std::vector<std::pair<const char*, std::function<void(TMediaPlayer&)>>> commands = {
        {"play", [](TMediaPlayer& p) { p.Play(); }},
        {"pause", [](TMediaPlayer& p) { p.Pause(); }},
        {"stop", [](TMediaPlayer& p) { p.Stop(); }},
        {"hold", [](TMediaPlayer& p) { p.Hold(); }},
    };
    test::ScratchDir dir;
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        TMediaPlayer player(kSink);
        RecordingObserver observer;
        player.AddObserver(&observer);
        player.SetFileName(dir / "missing.mp3");
        player.Open();
        // A missing file fails at once on the opener's thread; its end then waits to be taken.
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(player.Opening()) << "the end is not taken until the player is asked";
        EXPECT_NO_THROW(command(player));
        EXPECT_FALSE(player.Opening());
        EXPECT_EQ(observer.Take(), std::vector<std::string>{"open failed Resource not found."});
        ExpectNothingOpen(player);
    }
}

// The descriptor wakes whoever watches it when reports wait, and is quiet once they are read.
TEST(MediaPlayer, MessageDescriptorIsReadableWhileReportsWait) {
    TMediaPlayer player(kSink);
    pollfd watched{player.MessageDescriptor(), POLLIN, 0};
    ASSERT_GE(watched.fd, 0);
    player.PollMessages();
    EXPECT_EQ(poll(&watched, 1, 0), 0);

    player.SetFileName(kSine);
    player.OpenAndWait();
    player.Play();
    EXPECT_EQ(poll(&watched, 1, 2000), 1);
    player.Close();
    player.PollMessages();
    EXPECT_EQ(poll(&watched, 1, 0), 0);
}

TEST(MediaPlayer, SurvivesRapidCommandSequences) {
    TMediaPlayer player(kSink);
    player.SetFileName(kSine);
    for (int round = 0; round < 20; ++round) {
        if (round % 5 == 0) {
            player.OpenAndWait();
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
