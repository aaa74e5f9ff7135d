// The desktop's media controls on a bus of the test program's own: the MPRIS interfaces read and
// driven through QtDBus from a second connection, as a desktop panel would, and once through
// playerctl, over the main window on a fakesink.
#include "mpris/mpris_service.h"
#include "desktop/session_caller.h"
#include "metadata/file_uri.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "library/scan/track_reader.h"
#include "private_session_bus.h"
#include "scratch_dir.h"
#include "tag_builder.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;
using test::DemoPath;

const QString kService = QString::fromLatin1(TMprisService::kServiceName);
const QString kPath = QString::fromLatin1(TMprisService::kObjectPath);
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPlaylists = QStringLiteral("org.mpris.MediaPlayer2.Playlists");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The desktop panel's end: a connection of its own, so that calls really cross the bus.
QDBusConnection Client() {
    static const QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    return client;
}

// Calls without blocking the thread, which also serves the call.
QDBusMessage Call(const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(Client().asyncCall(message));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 5000))
        << method.toStdString();
    return watcher.reply();
}

QVariant Get(const QString& interface, const QString& name) {
    const QDBusMessage reply = Call(kProperties, QStringLiteral("Get"), {interface, name});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << name.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Properties.Set, as a panel writes a property.
QDBusMessage Set(const QString& name, const QVariant& value) {
    return Call(kProperties, QStringLiteral("Set"),
                {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
}

QVariantMap Metadata() {
    return qdbus_cast<QVariantMap>(Get(kPlayer, QStringLiteral("Metadata")));
}

// Another user of the machine on the same bus, which this test program opens to every user:
// dbus-send run as "nobody", while this thread goes on serving the bus. The exit status and what
// it said on standard error.
std::pair<int, QString> AsAnotherUser(const QStringList& arguments) {
    QProcess process;
    process.setChildProcessModifier([] {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(127);
        }
    });
    process.start(
        "dbus-send",
        QStringList{"--session", "--print-reply", "--dest=" + kService, kPath} + arguments);
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// What arrives of the two signals.
class SignalLog : public QObject {
    Q_OBJECT

  public:
    SignalLog() {
        Client().connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                         SLOT(OnPropertiesChanged(QDBusMessage)));
        Client().connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), this,
                         SLOT(OnSeeked(qlonglong)));
        Client().connect(kService, kPath, kPlaylists, QStringLiteral("PlaylistChanged"), this,
                         SLOT(OnPlaylistChanged(QDBusMessage)));
    }

    // The latest value announced for a property, once one arrives.
    QVariant WaitForChange(const QString& name, const QVariant& value = {}) {
        QVariant seen;
        (void)QTest::qWaitFor(
            [&] {
                for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
                    if (it->contains(name) && (!value.isValid() || it->value(name) == value)) {
                        seen = it->value(name);
                        return true;
                    }
                }
                return false;
            },
            3000);
        return seen;
    }

    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;
    std::vector<QVariantMap> playlist_changes;  // of the playlists interface
    std::vector<TMprisPlaylist> renamed;        // PlaylistChanged

  public slots:
    void OnPropertiesChanged(const QDBusMessage& message) {
        EXPECT_TRUE(message.arguments().value(2).toStringList().isEmpty());  // values, not names
        QVariantMap changed = qdbus_cast<QVariantMap>(message.arguments().value(1));
        if (message.arguments().value(0).toString() == kPlaylists) {
            playlist_changes.push_back(changed);
            return;
        }
        EXPECT_EQ(message.arguments().value(0).toString(), kPlayer);
        if (changed.contains(QStringLiteral("Metadata"))) {
            changed[QStringLiteral("Metadata")] =
                qdbus_cast<QVariantMap>(changed[QStringLiteral("Metadata")]);
        }
        changes.push_back(changed);
    }
    void OnSeeked(qlonglong position) { seeks.push_back(position); }
    void OnPlaylistChanged(const QDBusMessage& message) {
        EXPECT_EQ(message.signature(), "(oss)");
        renamed.push_back(qdbus_cast<TMprisPlaylist>(message.arguments().value(0)));
    }
};

// The window's playlists as the service sees them: a list to change, and a record of what was
// asked of it.
class FakeShelf : public TPlaylistShelf {
  public:
    std::vector<TPlaylistSummary> PlaylistList() const override { return playlists; }
    std::optional<std::int64_t> ActivePlaylist() const override { return active; }
    void PlayPlaylist(std::int64_t id) override {
        played.push_back(id);
        Change([&] { active = id; });
    }
    bool ImportPlaylistFile(const std::string& path) override {
        if (!path.ends_with(".m3u8")) {
            return false;
        }
        imported.push_back(path);
        return true;
    }
    void AddObserver(TPlaylistShelfObserver* observer) override { observers.push_back(observer); }
    void RemoveObserver(TPlaylistShelfObserver* observer) override {
        std::erase(observers, observer);
    }

    // Makes a change and tells the observers, as the window does.
    template <typename Edit>
    void Change(Edit edit) {
        edit();
        for (TPlaylistShelfObserver* observer : observers) {
            observer->PlaylistsChanged();
        }
    }

    std::vector<TPlaylistSummary> playlists;
    std::optional<std::int64_t> active;
    std::vector<std::int64_t> played;
    std::vector<std::string> imported;
    std::vector<TPlaylistShelfObserver*> observers;
};

// Three tracks of one album, as files with tags of their own.
struct Album {
    Album() {
        const std::string sine = test::ReadBytes(DemoPath("01 Sine 440.mp3"));
        const std::string frames = sine.substr(0, sine.size() - 128);
        for (const char* title : {"One", "Two", "Three"}) {
            paths.push_back(dir / (std::string(title) + ".mp3"));
            test::WriteBytes(paths.back(), frames + test::Id3v1String(title, "Band", "Steps"));
        }
    }
    test::ScratchDir dir;
    TStringList paths;
};

// Raise and Quit as the program wires them: to the main window.
class WindowControl : public TApplicationControl {
  public:
    explicit WindowControl(TMainForm& window) : window_(window) {}
    void Raise() override { window_.Raise(); }
    void Quit() override { window_.close(); }

  private:
    TMainForm& window_;
};

class MprisTest : public ::testing::Test {
  protected:
    MprisTest() {
        form.show();
        service = Start();
    }

    std::unique_ptr<TMprisService> Start() {
        return TMprisService::Start(form.MediaPlayer1(), form.NowPlaying(), shelf, control,
                                    test::App().Title());
    }

    const TMediaPlayer& Player() { return form.MediaPlayer1(); }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    // A call over the bus, answered, and an open it began ended.
    QDBusMessage Call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage reply = mp3skelno::Call(interface, method, arguments);
        test::WaitForOpen(form);
        return reply;
    }
    // The album's track nodes, in order.
    std::vector<QModelIndex> FillAlbum() {
        FillCollectionTree(form.Tree(), album.paths);
        QAbstractItemModel* model = TV1()->model();
        const QModelIndexList groups = model->match(model->index(0, 0, model->index(0, 0)),
                                                    Qt::DisplayRole, "Steps", 1, Qt::MatchExactly);
        const QModelIndex group = groups.value(0);
        std::vector<QModelIndex> tracks;
        for (int row = 0; row < model->rowCount(group); ++row) {
            tracks.push_back(model->index(row, 0, group));
        }
        return tracks;
    }

    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
    WindowControl control{form};
    FakeShelf shelf;
    std::unique_ptr<TMprisService> service;
    Album album;
};

TEST_F(MprisTest, IsOnTheBusWithTheRootProperties) {
    ASSERT_TRUE(service);
    EXPECT_TRUE(Client().interface()->isServiceRegistered(kService).value());
    EXPECT_EQ(Get(kRoot, "Identity").toString(), "MP3 Daduviz") << "the desktop entry's Name";
    EXPECT_EQ(Get(kRoot, "DesktopEntry").toString(), "mp3skelno");
    EXPECT_EQ(Get(kRoot, "CanQuit"), QVariant(true));
    EXPECT_EQ(Get(kRoot, "CanRaise"), QVariant(true));
    EXPECT_EQ(Get(kRoot, "HasTrackList"), QVariant(false));
    EXPECT_EQ(Get(kRoot, "SupportedUriSchemes").toStringList(), QStringList{"file"});
    EXPECT_EQ(
        Get(kRoot, "SupportedMimeTypes").toStringList(),
        (QStringList{"audio/mpeg", "audio/x-mpegurl", "audio/x-scpls", "application/xspf+xml"}));

    // Gone with the service: a second instance may take the name.
    service.reset();
    EXPECT_FALSE(Client().interface()->isServiceRegistered(kService).value());
}

TEST_F(MprisTest, WithNothingShownThereIsNoTrackAndNothingToDo) {
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus").toString(), "Stopped");
    const QVariantMap metadata = Metadata();
    EXPECT_EQ(metadata.keys(), QStringList{"mpris:trackid"});
    EXPECT_EQ(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    for (const char* name : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"}) {
        EXPECT_EQ(Get(kPlayer, name), QVariant(false)) << name;
    }
    EXPECT_EQ(Get(kPlayer, "CanControl"), QVariant(true));
    for (const char* name : {"Rate", "MinimumRate", "MaximumRate", "Volume"}) {
        EXPECT_EQ(Get(kPlayer, name), QVariant(1.0)) << name;
    }
    const QVariant position = Get(kPlayer, "Position");
    EXPECT_EQ(position.metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(position.toLongLong(), 0);

    for (const char* method : {"Play", "PlayPause", "Pause", "Stop", "Next", "Previous"}) {
        EXPECT_EQ(Call(kPlayer, method).type(), QDBusMessage::ReplyMessage) << method;
    }
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
}

// OpenUri shows and plays the file; the metadata carry the types the interface names, and
// PropertiesChanged says so with the new values.
TEST_F(MprisTest, OpenUriPlaysTheFileAndTheMetadataHaveTheirTypes) {
    SignalLog log;
    const std::string path = DemoPath("02 Kino.mp3");
    ASSERT_EQ(Call(kPlayer, "OpenUri", {QString::fromStdString(FileUriFor(path))}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(form.ShownFileName(), path);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus").toString(), "Playing");

    const QVariantMap metadata = Metadata();
    const QVariant id = metadata.value("mpris:trackid");
    ASSERT_EQ(id.metaType(), QMetaType::fromType<QDBusObjectPath>());
    EXPECT_FALSE(id.value<QDBusObjectPath>().path().startsWith("/org/mpris/"));
    EXPECT_EQ(id.value<QDBusObjectPath>().path(), TrackIdFor(path));
    const QVariant length = metadata.value("mpris:length");
    ASSERT_EQ(length.metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_NEAR(length.toLongLong(), 6'000'000, 100'000);
    const QVariant artist = metadata.value("xesam:artist");
    ASSERT_EQ(artist.metaType(), QMetaType::fromType<QStringList>());
    EXPECT_EQ(artist.toStringList(), QStringList{form.findChild<QLabel*>("Artist")->text()});
    EXPECT_EQ(metadata.value("xesam:title").toString(), form.findChild<QLabel*>("Title")->text());
    EXPECT_EQ(metadata.value("xesam:album").toString(), form.findChild<QLabel*>("Album")->text());
    EXPECT_EQ(metadata.value("xesam:url").toString(), QString::fromStdString(FileUriFor(path)));

    EXPECT_EQ(log.WaitForChange("PlaybackStatus"), QVariant("Playing"));
    const QVariantMap announced = log.WaitForChange("Metadata").toMap();
    EXPECT_EQ(announced.value("mpris:trackid").value<QDBusObjectPath>().path(), TrackIdFor(path));
    EXPECT_EQ(log.WaitForChange("CanSeek"), QVariant(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetPositionMs() > 200; }, 3000));
    EXPECT_GT(Get(kPlayer, "Position").toLongLong(), 200'000);
}

TEST_F(MprisTest, OpenUriRefusesWhatItCannotOpen) {
    const QDBusMessage remote = Call(kPlayer, "OpenUri", {"http://example.org/a.mp3"});
    EXPECT_EQ(remote.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(remote.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");

    // The reason goes back to the caller; no box comes up in the window.
    const QDBusMessage missing = Call(kPlayer, "OpenUri", {"file:///nonexistent/a.mp3"});
    EXPECT_EQ(missing.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(missing.errorMessage().isEmpty());
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);

    // A file that is no MPEG audio, named .mp3 or not, leaves the playing track as it was, and
    // the answer is the one a missing file gets.
    const std::string playing = DemoPath("02 Kino.mp3");
    ASSERT_EQ(Call(kPlayer, "OpenUri", {QString::fromStdString(FileUriFor(playing))}).type(),
              QDBusMessage::ReplyMessage);
    const test::ScratchDir dir;
    const std::string wave = dir / "wave.mp3";
    test::WriteBytes(wave, "RIFF\x24\x10\0\0WAVEfmt " + test::NoiseBytes(4096));
    const std::string notes = dir / "notes.txt";
    test::WriteBytes(notes, "not music\n");
    for (const std::string& path : {wave, notes, dir / "gone.mp3", dir.path()}) {
        SCOPED_TRACE(path);
        const QDBusMessage refused =
            Call(kPlayer, "OpenUri", {QString::fromStdString(FileUriFor(path))});
        EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_EQ(refused.errorMessage().left(20), missing.errorMessage().left(20));
        EXPECT_EQ(Player().GetMode(), Mode::Playing);
        EXPECT_EQ(Player().GetFileName(), playing);
        EXPECT_EQ(form.ShownFileName(), playing);
        EXPECT_EQ(Metadata().value("xesam:url").toString(),
                  QString::fromStdString(FileUriFor(playing)));
    }
}

// Pause, seeks, volume and stop, whether they come over the bus or from the window: each change
// is announced, every seek is followed by Seeked, and Position never shows in PropertiesChanged.
TEST_F(MprisTest, ControlsAndTheirSignals) {
    SignalLog log;
    const std::string path = DemoPath("02 Kino.mp3");
    Call(kPlayer, "OpenUri", {QString::fromStdString(FileUriFor(path))});
    Call(kPlayer, "PlayPause");
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
    EXPECT_EQ(log.WaitForChange("PlaybackStatus", "Paused"), QVariant("Paused"));

    const QDBusObjectPath id(TrackIdFor(path));
    Call(kPlayer, "SetPosition", {QVariant::fromValue(id), qlonglong{2'000'000}});
    EXPECT_NEAR(Player().GetPositionMs(), 2000, 50);
    Call(kPlayer, "Seek", {qlonglong{1'500'000}});
    EXPECT_NEAR(Player().GetPositionMs(), 3500, 50);
    Call(kPlayer, "Seek", {qlonglong{-9'000'000}});  // before the start: the start
    EXPECT_NEAR(Player().GetPositionMs(), 0, 50);
    // A request for another track, or past the end, is ignored.
    Call(kPlayer, "SetPosition",
         {QVariant::fromValue(QDBusObjectPath(TrackIdFor("/other.mp3"))), qlonglong{1'000'000}});
    Call(kPlayer, "SetPosition", {QVariant::fromValue(id), qlonglong{60'000'000}});
    EXPECT_NEAR(Player().GetPositionMs(), 0, 50);
    form.MediaPlayer1().Seek(4000);  // from the window
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.seeks.size() == 4; }, 3000));
    const std::vector<qlonglong> expected = {2'000'000, 3'500'000, 0, 4'000'000};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(log.seeks[i], expected[i], 50'000) << i;
    }

    QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kProperties, "Set");
    set.setArguments({kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.25))});
    QDBusPendingCallWatcher watcher(Client().asyncCall(set));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 3000));
    EXPECT_EQ(Player().GetVolume(), 25);
    EXPECT_EQ(log.WaitForChange("Volume", 0.25), QVariant(0.25));
    form.MediaPlayer1().SetVolume(60);
    EXPECT_EQ(log.WaitForChange("Volume", 0.6), QVariant(0.6));

    Call(kPlayer, "Stop");
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
    EXPECT_EQ(log.WaitForChange("PlaybackStatus", "Stopped"), QVariant("Stopped"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.seeks.size() == 5; }, 3000));
    EXPECT_NEAR(log.seeks.back(), 0, 50'000) << "a panel's bar goes back to the start";
    EXPECT_NEAR(Get(kPlayer, "Position").toLongLong(), 0, 50'000);
    Call(kPlayer, "Play");
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_LT(Player().GetPositionMs(), 1000) << "after Stop, Play starts from the beginning";

    QDBusMessage rate = QDBusMessage::createMethodCall(kService, kPath, kProperties, "Set");
    rate.setArguments({kPlayer, QStringLiteral("Rate"), QVariant::fromValue(QDBusVariant(0.0))});
    QDBusPendingCallWatcher rate_set(Client().asyncCall(rate));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rate_set.isFinished(); }, 3000));
    EXPECT_EQ(Player().GetMode(), Mode::Paused) << "a rate of 0.0 pauses";

    for (const QVariantMap& change : log.changes) {
        EXPECT_FALSE(change.contains("Position"));
    }
}

// Next and Previous go through the window's selection; what they can do is announced.
TEST_F(MprisTest, NextAndPreviousFollowTheTree) {
    const std::vector<QModelIndex> tracks = FillAlbum();
    ASSERT_EQ(tracks.size(), 3u);
    SignalLog log;
    TV1()->setCurrentIndex(tracks[0]);
    EXPECT_EQ(log.WaitForChange("CanPlay"), QVariant(true));
    EXPECT_EQ(Get(kPlayer, "CanGoNext"), QVariant(true));
    EXPECT_EQ(Metadata().value("xesam:title").toString(), "One");

    Call(kPlayer, "Play");
    EXPECT_EQ(Player().GetFileName(), album.paths[0]);
    Call(kPlayer, "Next");
    EXPECT_EQ(Player().GetFileName(), album.paths[1]);
    EXPECT_EQ(TV1()->currentIndex(), tracks[1]);
    EXPECT_EQ(Metadata().value("xesam:title").toString(), "Two");
    EXPECT_EQ(log.WaitForChange("CanGoPrevious"), QVariant(true));
    Call(kPlayer, "Next");
    EXPECT_EQ(log.WaitForChange("CanGoNext", false), QVariant(false));
    Call(kPlayer, "Previous");
    Call(kPlayer, "Previous");
    EXPECT_EQ(Player().GetFileName(), album.paths[0]);
    EXPECT_EQ(Get(kPlayer, "CanGoPrevious"), QVariant(false));

    // A seek past the end is a step to the next track.
    Call(kPlayer, "Seek", {qlonglong{60'000'000}});
    EXPECT_EQ(Player().GetFileName(), album.paths[1]);

    // A change of track is told once, where it ends: no Stopped, no metadata without a length.
    QTest::qWait(500);  // what the step above told is in
    SignalLog change;
    Call(kPlayer, "Previous");
    EXPECT_EQ(change.WaitForChange("Metadata").toMap().value("xesam:title"), "One");
    QTest::qWait(200);
    for (const QVariantMap& told : change.changes) {
        EXPECT_NE(told.value("PlaybackStatus"), QVariant("Stopped"));
        if (told.contains("Metadata")) {
            EXPECT_TRUE(told.value("Metadata").toMap().contains("mpris:length"));
        }
    }
    EXPECT_EQ(change.changes.size(), 1u);

    // Paused or stopped, a step leaves the player so, on the new track.
    Call(kPlayer, "Pause");
    Call(kPlayer, "Next");
    EXPECT_EQ(Player().GetFileName(), album.paths[1]);
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus"), QVariant("Paused"));
    Call(kPlayer, "Stop");
    Call(kPlayer, "Previous");
    EXPECT_EQ(Player().GetFileName(), album.paths[0]);
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
    Call(kPlayer, "Play");
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    Call(kPlayer, "Next");

    // Rows that go take their neighbours with them, and panels are told at once.
    SignalLog later;
    form.Tree().RemoveTracks([&](std::string_view path) { return path == album.paths[2]; });
    EXPECT_EQ(later.WaitForChange("CanGoNext", false), QVariant(false));
    form.Collection().Clear();
    EXPECT_EQ(later.WaitForChange("CanGoPrevious", false), QVariant(false));
}

// Shuffle and LoopStatus are the window's modes, read and written over the bus; a name the
// interface does not know is refused and changes nothing. A change from the window is told once.
TEST_F(MprisTest, ShuffleAndLoopStatusAreTheModes) {
    const std::vector<QModelIndex> tracks = FillAlbum();
    TV1()->setCurrentIndex(tracks[2]);  // the last: nothing follows in order
    EXPECT_EQ(Get(kPlayer, "Shuffle"), QVariant(false));
    EXPECT_EQ(Get(kPlayer, "LoopStatus"), QVariant("None"));
    EXPECT_EQ(Get(kPlayer, "CanGoNext"), QVariant(false));
    TNowPlaying& control = form.NowPlaying();

    const struct {
        const char* status;
        TRepeat repeat;
        bool can_go_next;  // from the group's last track
    } loops[] = {{"Playlist", TRepeat::Group, true},
                 {"Track", TRepeat::Track, false},
                 {"None", TRepeat::Off, false}};
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.status);
        SignalLog log;
        ASSERT_EQ(Set("LoopStatus", loop.status).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(control.Modes().repeat, loop.repeat);
        EXPECT_EQ(Get(kPlayer, "LoopStatus"), QVariant(loop.status));
        EXPECT_EQ(Get(kPlayer, "CanGoNext"), QVariant(loop.can_go_next));
        EXPECT_EQ(log.WaitForChange("LoopStatus"), QVariant(loop.status));
    }

    ASSERT_EQ(Set("LoopStatus", "Track").type(), QDBusMessage::ReplyMessage);
    for (const char* wrong : {"track", "Group", ""}) {
        const QDBusMessage refused = Set("LoopStatus", wrong);
        EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage) << wrong;
        EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << wrong;
        EXPECT_EQ(control.Modes().repeat, TRepeat::Track) << wrong;
    }

    ASSERT_EQ(Set("Shuffle", true).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(control.Modes().shuffle, TShuffle::Tracks);
    EXPECT_EQ(Get(kPlayer, "Shuffle"), QVariant(true));
    control.SetShuffle(TShuffle::Albums);
    ASSERT_EQ(Set("Shuffle", true).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(control.Modes().shuffle, TShuffle::Albums) << "shuffling already";
    ASSERT_EQ(Set("Shuffle", false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(control.Modes().shuffle, TShuffle::Off);

    QTest::qWait(200);  // what the writes told is in
    SignalLog log;
    control.SetRepeat(TRepeat::Group);
    control.SetShuffle(TShuffle::Albums);
    EXPECT_EQ(log.WaitForChange("Shuffle"), QVariant(true));
    QTest::qWait(200);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].value("LoopStatus"), QVariant("Playlist"));
    EXPECT_EQ(log.changes[0].value("CanGoNext"), QVariant(true));
}

// Playing on without a gap: panels are told of the next track, its id and length, and never
// that playback stopped between the two.
TEST_F(MprisTest, PlayingOnAnnouncesTheNextTrackWithoutAStop) {
    const std::vector<QModelIndex> tracks = FillAlbum();
    ASSERT_EQ(tracks.size(), 3u);
    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    TV1()->setCurrentIndex(tracks[0]);
    SignalLog started;
    Call(kPlayer, "Play");
    EXPECT_EQ(started.WaitForChange("PlaybackStatus", "Playing"), QVariant("Playing"));
    SignalLog log;
    Call(kPlayer, "SetPosition",
         {QVariant::fromValue(QDBusObjectPath(TrackIdFor(album.paths[0]))), qlonglong{3'700'000}});
    const QVariantMap next = log.WaitForChange("Metadata").toMap();
    EXPECT_EQ(next.value("xesam:title").toString(), "Two");
    EXPECT_EQ(next.value("mpris:trackid").value<QDBusObjectPath>().path(),
              TrackIdFor(album.paths[1]));
    EXPECT_NEAR(next.value("mpris:length").toLongLong(), 4'000'000, 100'000);
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus"), QVariant("Playing"));
    for (const QVariantMap& change : log.changes) {
        EXPECT_NE(change.value("PlaybackStatus"), QVariant("Stopped"));
    }
}

// The cover a panel shows: a picture kept in the file is copied into the cache folder once,
// named by its hash; the folder's image is named where it lies; a track without either has none.
TEST_F(MprisTest, ArtUrlNamesTheCoverOfTheCurrentTrack) {
    const std::string sine = test::ReadBytes(DemoPath("01 Sine 440.mp3"));
    const std::string frames = sine.substr(0, sine.size() - 128);
    const test::Bytes picture(300, 0x5A);
    const test::Bytes tag_bytes =
        test::Id3v2Builder(3).Picture("image/png", 3, picture).Text("TIT2", "Embedded").Build();
    const std::string tag(tag_bytes.begin(), tag_bytes.end());
    test::ScratchDir dir;
    const std::string embedded = dir.MakeDir("embedded") + "/a.mp3";
    const std::string same_picture = dir / "embedded/b.mp3";
    test::WriteBytes(embedded, tag + frames);
    test::WriteBytes(same_picture, tag + frames + test::Id3v1String("B", "", ""));
    const std::string folder = dir.MakeDir("Альбом #1 %20?");
    test::WriteBytes(folder + "/c.mp3", frames);
    test::WriteBytes(folder + "/Cover.JPG", "jpeg");
    const std::string bare = dir.MakeDir("bare") + "/d.mp3";
    test::WriteBytes(bare, frames);

    const auto art_after_opening = [&](const std::string& path) {
        EXPECT_EQ(Call(kPlayer, "OpenUri", {QString::fromStdString(FileUriFor(path))}).type(),
                  QDBusMessage::ReplyMessage);
        return Metadata().value("mpris:artUrl");
    };
    const QVariant copy_url = art_after_opening(embedded);
    ASSERT_EQ(copy_url.metaType(), QMetaType::fromType<QString>());
    const auto copy = LocalPathOfUri(copy_url.toString().toStdString());
    ASSERT_TRUE(copy.has_value()) << copy_url.toString().toStdString();
    EXPECT_EQ(copy->rfind(std::string(getenv("XDG_CACHE_HOME")) + "/mp3skelno/cover-", 0), 0u)
        << *copy;
    EXPECT_TRUE(copy->ends_with(".png")) << *copy;
    EXPECT_EQ(test::ReadBytes(*copy), std::string(picture.begin(), picture.end()));
    EXPECT_EQ(art_after_opening(same_picture), copy_url) << "one copy for the album";

    const QVariant folder_url = art_after_opening(folder + "/c.mp3");
    EXPECT_EQ(folder_url.toString().toStdString(), FileUriFor(folder + "/Cover.JPG"));
    EXPECT_EQ(LocalPathOfUri(folder_url.toString().toStdString()), folder + "/Cover.JPG");
    EXPECT_FALSE(folder_url.toString().contains(QLatin1Char('#')));

    EXPECT_FALSE(art_after_opening(bare).isValid());
    EXPECT_EQ(Metadata().value("xesam:url").toString().toStdString(), FileUriFor(bare));
}

TEST_F(MprisTest, RaiseShowsTheWindowAndQuitClosesIt) {
    form.hide();
    Call(kRoot, "Raise");
    EXPECT_TRUE(form.isVisible());
    bool closed = false;
    QObject::connect(&form, &TMainForm::Closed, [&] { closed = true; });
    Call(kRoot, "Quit");
    EXPECT_TRUE(closed);
}

// Whoever is not the program's user is refused before anything changes, be it a call or a
// property written.
TEST_F(MprisTest, AnotherUserIsRefusedCallsAndPropertyWrites) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as another user";
    }
    const std::string path = DemoPath("02 Kino.mp3");
    ASSERT_EQ(Call(kPlayer, "OpenUri", {QString::fromStdString(FileUriFor(path))}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(Player().GetMode(), Mode::Playing);
    const int volume = Player().GetVolume();

    const QString set = QStringLiteral("org.freedesktop.DBus.Properties.Set");
    const QString player = QStringLiteral("string:") + kPlayer;
    const QStringList requests[] = {
        {set, player, "string:Volume", "variant:double:0.25"},
        {set, player, "string:Rate", "variant:double:0"},          // would pause
        {set, "string:", "string:Volume", "variant:double:0.25"},  // no interface named
        {set, player, "string:LoopStatus", "variant:string:Track"},
        {set, player, "string:Shuffle", "variant:boolean:true"},
        {kPlayer + ".Pause"},
        {kPlayer + ".OpenUri", "string:" + QString::fromStdString(FileUriFor(album.paths[0]))},
        {kRoot + ".Quit"},
        {kPlaylists + ".ActivatePlaylist", "objpath:/org/mp3skelno/playlist/p7"},
    };
    for (const QStringList& request : requests) {
        SCOPED_TRACE(request.join(' ').toStdString());
        const auto [status, error] = AsAnotherUser(request);
        EXPECT_NE(status, 0);
        EXPECT_TRUE(error.contains("org.freedesktop.DBus.Error.AccessDenied"))
            << error.toStdString();
        EXPECT_TRUE(error.contains(NotThisUserText())) << "refused by the program, not the bus";
    }
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_EQ(Player().GetFileName(), path);
    EXPECT_EQ(Player().GetVolume(), volume);
    EXPECT_EQ(form.NowPlaying().Modes(), TPlayModes{});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(shelf.played.empty());
}

QStringList IdsOf(const QDBusMessage& reply) {
    QStringList ids;
    for (const TMprisPlaylist& playlist :
         qdbus_cast<TMprisPlaylistList>(reply.arguments().value(0))) {
        ids.push_back(playlist.id.path().section('/', -1));
    }
    return ids;
}

// The playlists listed in each ordering, reversed and in pages; their paths are made of their
// ids, whatever their names hold.
TEST_F(MprisTest, GetPlaylistsListsInTheOrderingsOffered) {
    shelf.playlists = {{7, "b10"}, {3, "B2"}, {12, "a/../ b"}, {40, "Ёлка"}};
    EXPECT_EQ(Get(kPlaylists, "PlaylistCount"), QVariant(4u));
    EXPECT_EQ(Get(kPlaylists, "Orderings").toStringList(),
              (QStringList{"Alphabetical", "UserDefined"}));

    const QDBusMessage all = Call(kPlaylists, "GetPlaylists", {0u, 10u, "UserDefined", false});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    EXPECT_EQ(all.signature(), "a(oss)");
    const TMprisPlaylistList listed = qdbus_cast<TMprisPlaylistList>(all.arguments().value(0));
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed[2].id.path(), "/org/mp3skelno/playlist/p12");
    EXPECT_EQ(listed[2].name, "a/../ b");
    EXPECT_EQ(listed[3].name, "Ёлка");

    const struct {
        unsigned index, max_count;
        const char* order;
        bool reverse;
        QStringList ids;
    } cases[] = {
        {0, 10, "UserDefined", false, {"p7", "p3", "p12", "p40"}},
        {0, 10, "UserDefined", true, {"p40", "p12", "p3", "p7"}},
        // As the tree sorts: numbers by value, Cyrillic before Latin.
        {0, 10, "Alphabetical", false, {"p40", "p12", "p3", "p7"}},
        {0, 10, "Alphabetical", true, {"p7", "p3", "p12", "p40"}},
        {1, 2, "UserDefined", false, {"p3", "p12"}},
        {3, 5, "Alphabetical", false, {"p7"}},
        {4, 5, "UserDefined", false, {}},
        {0, 0, "UserDefined", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.index << " " << c.max_count << " " << c.order << " " << c.reverse);
        EXPECT_EQ(IdsOf(Call(kPlaylists, "GetPlaylists",
                             {c.index, c.max_count, QString::fromLatin1(c.order), c.reverse})),
                  c.ids);
    }
    const QDBusMessage other = Call(kPlaylists, "GetPlaylists", {0u, 10u, "CreationDate", false});
    EXPECT_EQ(other.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(other.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
}

// ActivatePlaylist plays the playlist its path names and no other; ActivePlaylist says which
// plays, and each change is announced: the count, the active one, and a rename by
// PlaylistChanged.
TEST_F(MprisTest, ActivatePlaylistAndTheChangesAnnounced) {
    SignalLog log;
    shelf.Change([&] { shelf.playlists = {{7, "Утро"}, {3, "Вечер"}}; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.playlist_changes.empty(); }, 3000));
    EXPECT_EQ(log.playlist_changes.back(), (QVariantMap{{"PlaylistCount", 2u}}));
    log.playlist_changes.clear();
    const QVariant none = Get(kPlaylists, "ActivePlaylist");
    const TMprisMaybePlaylist inactive = qdbus_cast<TMprisMaybePlaylist>(none);
    EXPECT_FALSE(inactive.valid);
    EXPECT_EQ(inactive.playlist.id.path(), "/");

    for (const char* path :
         {"/org/mp3skelno/playlist/p8", "/org/mp3skelno/playlist/p07", "/org/mp3skelno/playlist/p",
          "/org/mp3skelno/playlist/pa", "/org/mp3skelno/track/t7", "/"}) {
        SCOPED_TRACE(path);
        const QDBusMessage refused =
            Call(kPlaylists, "ActivatePlaylist", {QVariant::fromValue(QDBusObjectPath(path))});
        EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    }
    EXPECT_TRUE(shelf.played.empty());

    ASSERT_EQ(Call(kPlaylists, "ActivatePlaylist",
                   {QVariant::fromValue(QDBusObjectPath("/org/mp3skelno/playlist/p3"))})
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(shelf.played, std::vector<std::int64_t>{3});
    const TMprisMaybePlaylist active =
        qdbus_cast<TMprisMaybePlaylist>(Get(kPlaylists, "ActivePlaylist"));
    EXPECT_TRUE(active.valid);
    EXPECT_EQ(active.playlist.id.path(), "/org/mp3skelno/playlist/p3");
    EXPECT_EQ(active.playlist.name, "Вечер");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.playlist_changes.empty(); }, 3000));
    EXPECT_EQ(log.playlist_changes.back().keys(), QStringList{"ActivePlaylist"});
    EXPECT_TRUE(
        qdbus_cast<TMprisMaybePlaylist>(log.playlist_changes.back()["ActivePlaylist"]).valid);

    // A rename of the active playlist: PlaylistChanged, and the active one's new name.
    shelf.Change([&] { shelf.playlists[1].name = "Ночь"; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.renamed.empty(); }, 3000));
    ASSERT_EQ(log.renamed.size(), 1u);
    EXPECT_EQ(log.renamed[0].id.path(), "/org/mp3skelno/playlist/p3");
    EXPECT_EQ(log.renamed[0].name, "Ночь");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.playlist_changes.size() == 2; }, 3000));
    EXPECT_EQ(qdbus_cast<TMprisMaybePlaylist>(log.playlist_changes.back()["ActivePlaylist"])
                  .playlist.name,
              "Ночь");

    // A new playlist changes the count alone, and names no playlist changed.
    shelf.Change([&] { shelf.playlists.push_back({9, "Новый плейлист"}); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.playlist_changes.size() == 3; }, 3000));
    EXPECT_EQ(log.playlist_changes.back(), (QVariantMap{{"PlaylistCount", 3u}}));
    EXPECT_EQ(log.renamed.size(), 1u);
}

// OpenUri's look at a file that hangs (a share that stopped answering) holds its caller only:
// the window and the other calls answer meanwhile. Of two opens waiting, the later one stays,
// whichever look ends first.
TEST_F(MprisTest, OpenUriOfAFileThatHangsLeavesTheWindowAnswering) {
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::string> released;
    };
    const auto held = std::make_shared<Held>();
    const auto release = [&](const std::string& path) {
        const std::lock_guard lock(held->mutex);
        held->released.insert(path);
        held->changed.notify_all();
    };
    service->SetAudioCheck([held](const std::string& path) {
        std::unique_lock lock(held->mutex);
        held->changed.wait(lock, [&] { return held->released.contains(path); });
        return true;
    });
    const std::string first = DemoPath("02 Kino.mp3");
    const std::string second = DemoPath("01 Sine 440.mp3");
    const auto open = [](const std::string& path) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kPlayer, "OpenUri");
        message.setArguments({QString::fromStdString(FileUriFor(path))});
        return std::make_unique<QDBusPendingCallWatcher>(Client().asyncCall(message));
    };
    const auto first_call = open(first);
    const auto second_call = open(second);

    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 2000));
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus").toString(), "Stopped");
    EXPECT_FALSE(first_call->isFinished());
    EXPECT_FALSE(second_call->isFinished());

    release(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second_call->isFinished(); }, 5000));
    EXPECT_EQ(second_call->reply().type(), QDBusMessage::ReplyMessage);
    test::WaitForOpen(form);
    EXPECT_EQ(form.ShownFileName(), second);
    release(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first_call->isFinished(); }, 5000));
    EXPECT_EQ(first_call->reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(form.ShownFileName(), second);
    EXPECT_EQ(Player().GetFileName(), second);
}

TEST_F(MprisTest, OpenUriHandsAPlaylistFileToThePlaylists) {
    const test::ScratchDir dir;
    const std::string list = dir / "Утро.m3u8";
    test::WriteBytes(list, "#EXTM3U\n");
    ASSERT_EQ(Call(kPlayer, "OpenUri", {QString::fromStdString(FileUriFor(list))}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(shelf.imported, std::vector<std::string>{list});
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
}

// Another owner of the name (a second instance) leaves the service off, and once the name is
// free again a new service gets both the name and the object.
TEST_F(MprisTest, ANameTakenLeavesTheServiceOffUntilItIsFree) {
    service.reset();
    ASSERT_TRUE(Client().registerService(kService));
    EXPECT_FALSE(Start());
    ASSERT_TRUE(Client().unregisterService(kService));
    service = Start();
    ASSERT_TRUE(service);
    EXPECT_EQ(Get(kPlayer, "PlaybackStatus").toString(), "Stopped");
}

// The answers of playerctl, a real MPRIS client, as a user at a terminal would see them.
class PlayerctlTest : public MprisTest {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("playerctl").isEmpty()) {
            GTEST_SKIP() << "playerctl is not installed (scripts/install-deps installs it)";
        }
    }

    // Runs while this thread goes on serving the bus; the exit status and what it printed.
    std::pair<int, QString> Playerctl(const QStringList& arguments) {
        QProcess process;
        process.start("playerctl", QStringList{"--player=mp3skelno"} + arguments);
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
            << arguments.join(' ').toStdString();
        test::WaitForOpen(form);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
    }
    QString Answer(const QStringList& arguments) {
        const auto [status, output] = Playerctl(arguments);
        EXPECT_EQ(status, 0) << arguments.join(' ').toStdString();
        return output;
    }
};

TEST_F(PlayerctlTest, ControlsTheProgram) {
    const std::vector<QModelIndex> tracks = FillAlbum();
    EXPECT_EQ(Answer({"status"}), "Stopped");

    Answer({"open", QString::fromStdString(FileUriFor(album.paths[0]))});
    EXPECT_EQ(Answer({"status"}), "Playing");
    EXPECT_EQ(Answer({"metadata", "--format", "{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}"}),
              "One|Band|Steps");
    EXPECT_NEAR(Answer({"metadata", "mpris:length"}).toLongLong(), 4'000'000, 100'000);

    Answer({"play-pause"});
    EXPECT_EQ(Answer({"status"}), "Paused");
    Answer({"position", "2.5"});
    EXPECT_NEAR(Answer({"position"}).toDouble(), 2.5, 0.05);
    EXPECT_NEAR(Player().GetPositionMs(), 2500, 50);
    Answer({"volume", "0.3"});
    EXPECT_EQ(Player().GetVolume(), 30);

    // A file of the collection opened from outside is its track node, with its neighbours; a
    // paused player stays paused on the next track.
    EXPECT_EQ(TV1()->currentIndex(), tracks[0]);
    Answer({"next"});
    EXPECT_EQ(Answer({"metadata", "xesam:title"}), "Two");
    EXPECT_EQ(Answer({"status"}), "Paused");
    EXPECT_EQ(Player().GetFileName(), album.paths[1]);
    Answer({"play"});
    Answer({"next"});
    EXPECT_EQ(Answer({"metadata", "xesam:title"}), "Three");
    EXPECT_EQ(Answer({"status"}), "Playing");

    // A file opened on its own has no neighbours.
    const std::string loose = DemoPath("01 Sine 440.mp3");
    Answer({"open", QString::fromStdString(FileUriFor(loose))});
    EXPECT_NE(Playerctl({"next"}).first, 0);
}

// A panel's shuffle and repeat buttons, as playerctl drives and reads them.
TEST_F(PlayerctlTest, SetsAndReadsShuffleAndLoop) {
    const TNowPlaying& control = form.NowPlaying();
    EXPECT_EQ(Answer({"shuffle"}), "Off");
    EXPECT_EQ(Answer({"loop"}), "None");
    Answer({"shuffle", "On"});
    EXPECT_EQ(control.Modes().shuffle, TShuffle::Tracks);
    EXPECT_EQ(Answer({"shuffle"}), "On");
    const struct {
        const char* status;
        TRepeat repeat;
    } loops[] = {{"Track", TRepeat::Track}, {"Playlist", TRepeat::Group}, {"None", TRepeat::Off}};
    for (const auto& loop : loops) {
        Answer({"loop", loop.status});
        EXPECT_EQ(control.Modes().repeat, loop.repeat) << loop.status;
        EXPECT_EQ(Answer({"loop"}), loop.status);
    }
    Answer({"shuffle", "Off"});
    EXPECT_EQ(control.Modes().shuffle, TShuffle::Off);
    EXPECT_EQ(Answer({"shuffle"}), "Off");
}

// Without a session bus the program starts all the same, with one line on standard error.
TEST(MprisWithoutBus, TheProgramRunsAndSaysSoOnce) {
    test::ScratchDir dir;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS",
                       QString::fromStdString("unix:path=" + (dir / "no-bus")));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(MP3SKELNO_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    // Start-up is slow under the sanitizers: wait for the line, then a little longer for more.
    QString errors;
    const auto said_it = [&] {
        errors += QString::fromUtf8(program.readAllStandardError());
        return errors.contains("D-Bus");
    };
    EXPECT_TRUE(QTest::qWaitFor(said_it, 20000));
    QTest::qWait(500);
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();
    errors += QString::fromUtf8(program.readAllStandardError());
    const QStringList lines = errors.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter("D-Bus").size(), 1) << lines.join('\n').toStdString();
}

}  // namespace
}  // namespace mp3skelno

int main(int argc, char** argv) {
    // Before QtDBus first connects, which it does once per process.
    mp3skelno::test::PrivateSessionBus bus(mp3skelno::test::PrivateSessionBus::TUsers::kAny);
    setenv("LC_ALL", "C", 1);
    unsetenv("LANGUAGE");
    return mp3skelno::test::RunWindowTests(argc, argv, &bus);
}

#include "mpris_service_test.moc"
