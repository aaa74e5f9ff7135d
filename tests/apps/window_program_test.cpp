// The window program started as a file manager's "Open with" or a shell starts it, on Qt's
// offscreen platform and a session bus of the test's own: handing over to a running window, the
// faults of the stored collection at start-up, the settings kept between runs, and a playlist
// played from the desktop's media controls.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus_test_main.h"
#include "hostile_files.h"
#include "library/collection.h"
#include "scratch_dir.h"

// Lets GoogleTest print a QString (and so a QStringList) that fails an expectation as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mp3skelno {
namespace {

const QString kProgram = QStringLiteral(MP3SKELNO_PROGRAM);
const QString kDemo = QStringLiteral(MP3SKELNO_DEMO_DIR);
constexpr int kStartMs = 15000;  // generous: sanitizer builds start slowly
const QString kMediaControls = QStringLiteral("org.mpris.MediaPlayer2.mp3skelno");
const QString kMediaControlsPath = QStringLiteral("/org/mpris/MediaPlayer2");

// `home`, when given, holds the program's data and settings folders (data/, config/).
QProcessEnvironment Environment(bool with_bus, bool with_display, const std::string& home = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("LC_ALL", "C");  // the system's error texts, compared below
    env.remove("LANGUAGE");     // and the window's own in Russian
    if (with_bus) {
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(test::TestBusAddress()));
    }
    if (with_display) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    if (!home.empty()) {
        env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/data"));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    }
    return env;
}

std::unique_ptr<QProcess> Start(const QStringList& arguments, bool with_bus,
                                const std::string& home = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment(with_bus, true, home));
    process->start(kProgram, arguments);
    EXPECT_TRUE(process->waitForStarted());
    return process;
}

// The lines the program itself wrote in `written` (Qt's own notes left out).
QStringList OwnErrorLines(const QByteArray& written) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(written).split('\n')) {
        if (line.startsWith("mp3skelno: ")) {
            lines.append(line);
        }
    }
    return lines;
}

QStringList OwnErrorLines(QProcess& process) {
    return OwnErrorLines(process.readAllStandardError());
}

// Waits until the program has written `count` whole lines of its own on standard error and
// gives those. Each error box's text is also such a line: a box holds the program in its modal
// loop, and the line is what can be read of it from outside.
QStringList WaitForOwnErrorLines(QProcess& process, int count) {
    QByteArray written;
    QStringList lines;
    // A timeout shows as fewer lines than the caller expects.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            written += process.readAllStandardError();
            lines = OwnErrorLines(written.left(written.lastIndexOf('\n') + 1));
            return lines.size() >= count;
        },
        kStartMs));
    return lines;
}

QDBusConnection TestBus() {
    return QDBusConnection::connectToBus(QString::fromStdString(test::TestBusAddress()), "watcher");
}

bool NameIsHeld(const QString& name = QStringLiteral("org.mp3skelno.Skelno")) {
    return TestBus().interface()->isServiceRegistered(name).value();
}

// The media controls go on the bus once the collection is open and no error box is waiting:
// from then on the window runs.
bool WaitForMediaControls() {
    return QTest::qWaitFor([] { return NameIsHeld(kMediaControls); }, kStartMs);
}

// A call to the media controls' object as a plain message. A QDBusInterface would read the
// object's introspection first, and what QtDBus builds from it for the Playlists structures, types
// this program never registers, it keeps past the exit, where the sanitizer run reports it.
QDBusMessage CallMediaControls(const QString& interface, const QString& method,
                               const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kMediaControls, kMediaControlsPath, interface, method);
    call.setArguments(arguments);
    return TestBus().call(call);
}

void Stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

TEST(WindowProgram, HelpAndVersionAnswerWithoutADisplay) {
    for (const char* option : {"--help", "--version"}) {
        QProcess process;
        process.setProcessEnvironment(Environment(false, false));
        process.start(kProgram, {option});
        ASSERT_TRUE(process.waitForFinished(kStartMs)) << option;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(process.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(option == std::string("--help") ? "Browses" : "mp3skelno 0"))
            << out.toStdString();
    }
}

TEST(WindowProgram, BadArgumentsGiveALineEachTheWindowStartsAndASecondStartHandsOver) {
    ASSERT_FALSE(test::TestBusAddress().empty()) << "no dbus-daemon";
    const std::unique_ptr<QProcess> first =
        Start({"--shuffle", "/nonexistent/a.mp3", kDemo, kDemo + "/02 Kino.mp3"}, true);
    ASSERT_TRUE(QTest::qWaitFor([] { return NameIsHeld(); }, kStartMs));
    QTest::qWait(300);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(OwnErrorLines(*first),
              (QStringList{"mp3skelno: unknown option --shuffle",
                           "mp3skelno: /nonexistent/a.mp3: No such file or directory"}));

    // "Open with" on another file: it goes to the running window, and this start ends at once.
    QProcess second;
    second.setProcessEnvironment(Environment(true, true));
    second.setWorkingDirectory(kDemo);
    second.start(kProgram, {"01 Sine 440.mp3"});
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(OwnErrorLines(second).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
}

TEST(WindowProgram, WithoutABusASecondStartOpensAWindowOfItsOwn) {
    const std::unique_ptr<QProcess> first = Start({kDemo}, false);
    const std::unique_ptr<QProcess> second = Start({kDemo}, false);
    QTest::qWait(1500);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    Stop(*first);
    Stop(*second);
}

// The entries of `folder` whose names start with `prefix`.
std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// A collection of the demo files, stored at `file` and closed again.
void StoreDemoCollection(const std::string& file) {
    TCollection collection;
    ASSERT_EQ(collection.Open(file), "");
    collection.AddDirectory(MP3SKELNO_DEMO_DIR);
    ASSERT_GT(collection.Count(), 0u);
}

TEST(WindowProgramStart, ADamagedCollectionIsMovedAsideAndTheWindowStartsOnANewEmptyOne) {
    const test::ScratchDir home;
    const std::string folder = home.MakeDir("data/mp3skelno");
    const std::string file = folder + "/collection.sqlite";
    const std::string damaged = "not a database\n" + std::string(8192, '\x5A');
    test::WriteBytes(file, damaged);

    // The default place, as a plain start without --collection finds it.
    const std::unique_ptr<QProcess> window = Start({}, false, home.path());
    const QStringList lines = WaitForOwnErrorLines(*window, 1);
    const std::vector<std::string> aside = EntriesStartingWith(folder, "collection.sqlite.broken-");
    ASSERT_EQ(aside.size(), 1u);
    const std::string moved = folder + "/" + aside[0];
    EXPECT_EQ(lines,
              QStringList{QString::fromStdString("mp3skelno: Файл коллекции \"" + file +
                                                 "\" был повреждён. Он перемещён в \"" + moved +
                                                 "\"; коллекция начинается пустой.")});
    EXPECT_EQ(window->state(), QProcess::Running) << "the box waits for the user";
    Stop(*window);

    EXPECT_EQ(test::ReadBytes(moved), damaged);
    TCollection fresh;
    EXPECT_EQ(fresh.Open(file), "") << "a new collection in the old one's place";
    EXPECT_EQ(fresh.Count(), 0u);
}

TEST(WindowProgramStart, ACollectionOfANewerProgramIsLeftByteForByte) {
    const test::ScratchDir dir;
    const std::string file = dir / "newer.sqlite";
    StoreDemoCollection(file);
    // The database header keeps PRAGMA user_version at bytes 60-63, big-endian: a version no
    // program has written yet.
    std::string newer = test::ReadBytes(file);
    ASSERT_GT(newer.size(), 64u);
    newer.replace(60, 4, std::string("\x7F\0\0\0", 4));
    test::WriteBytes(file, newer);

    const std::unique_ptr<QProcess> window =
        Start({"--collection", QString::fromStdString(file)}, false);
    EXPECT_EQ(WaitForOwnErrorLines(*window, 1),
              QStringList{QString::fromStdString(
                  "mp3skelno: Коллекция \"" + file +
                  "\" записана более новой версией программы. Она оставлена как есть; в этот раз "
                  "ничего не запоминается.")});
    Stop(*window);

    EXPECT_EQ(test::ReadBytes(file), newer);
    EXPECT_TRUE(EntriesStartingWith(dir.path(), "newer.sqlite.broken-").empty());
}

TEST(WindowProgramStart, ACollectionOpenInAnotherWindowIsLeftToThatWindow) {
    const test::ScratchDir dir;
    const std::string file = dir / "shared.sqlite";
    StoreDemoCollection(file);
    std::size_t stored = 0;
    {
        TCollection before;
        before.Open(file);
        stored = before.Count();
    }

    const QStringList arguments = {"--collection", QString::fromStdString(file)};
    const std::unique_ptr<QProcess> first = Start(arguments, true);
    ASSERT_TRUE(WaitForMediaControls());
    EXPECT_TRUE(OwnErrorLines(*first).isEmpty());
    // Without the bus the second start cannot hand over, and opens a window of its own.
    const std::unique_ptr<QProcess> second = Start(arguments, false);
    EXPECT_EQ(WaitForOwnErrorLines(*second, 1),
              QStringList{QString::fromStdString("mp3skelno: Коллекция \"" + file +
                                                 "\" открыта в другом окне.")});
    Stop(*second);
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);

    EXPECT_TRUE(EntriesStartingWith(dir.path(), "shared.sqlite.broken-").empty());
    TCollection after;
    EXPECT_EQ(after.Open(file), "");
    EXPECT_EQ(after.Count(), stored);
}

TEST(WindowProgramStart, ACollectionInAReadOnlyFolderRunsInMemory) {
    const test::ScratchDir dir;
    const std::string folder = dir.MakeDir("read-only");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const std::string file = folder + "/collection.sqlite";

    auto window = std::make_unique<QProcess>();
    window->setProcessEnvironment(Environment(false, true));
    if (geteuid() == 0) {
        // Permission bits do not hold back root: the program runs as nobody, as a user would.
        window->setChildProcessModifier([] {
            constexpr gid_t kNobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(126);
            }
        });
    }
    window->start(kProgram, {"--collection", QString::fromStdString(file)});
    ASSERT_TRUE(window->waitForStarted());
    EXPECT_EQ(WaitForOwnErrorLines(*window, 1),
              QStringList{QString::fromStdString("mp3skelno: Не удаётся использовать коллекцию \"" +
                                                 file +
                                                 "\". Не удаётся создать её файл блокировки: "
                                                 "Permission denied.")});
    EXPECT_EQ(window->state(), QProcess::Running);
    Stop(*window);
    EXPECT_TRUE(EntriesStartingWith(folder, "").empty()) << "nothing is written there";
}

TEST(WindowProgramStart, SettingsAreSavedOnCloseAndTheNextStartTakesThem) {
    ASSERT_FALSE(test::TestBusAddress().empty()) << "no dbus-daemon";
    const test::ScratchDir home;
    const QString ini = QString::fromStdString(home / "config/mp3skelno/mp3skelno.ini");
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");

    // Closed the way a desktop's media controls close it: the window closes as from its menu.
    auto run = [&](double set_volume) {
        const std::unique_ptr<QProcess> window = Start({}, true, home.path());
        EXPECT_TRUE(WaitForMediaControls());
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QDBusReply<QDBusVariant> volume =
            CallMediaControls(properties, "Get", {player, QStringLiteral("Volume")});
        EXPECT_TRUE(volume.isValid()) << volume.error().message().toStdString();
        if (set_volume >= 0) {
            const QDBusMessage set = CallMediaControls(
                properties, "Set",
                {player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(set_volume))});
            EXPECT_NE(set.type(), QDBusMessage::ErrorMessage) << set.errorMessage().toStdString();
        }
        const QDBusMessage quit = CallMediaControls("org.mpris.MediaPlayer2", "Quit");
        EXPECT_NE(quit.type(), QDBusMessage::ErrorMessage) << quit.errorMessage().toStdString();
        EXPECT_TRUE(window->waitForFinished(kStartMs));
        EXPECT_EQ(window->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window->exitCode(), 0);
        EXPECT_TRUE(OwnErrorLines(*window).isEmpty());
        return volume.value().variant().toDouble();
    };

    EXPECT_DOUBLE_EQ(run(0.37), 1.0) << "without settings, the player's own full volume";
    {
        const QSettings saved(ini, QSettings::IniFormat);
        EXPECT_FALSE(saved.value("windows/main").toByteArray().isEmpty());
        EXPECT_FALSE(saved.value("windows/add").toByteArray().isEmpty());
        EXPECT_FALSE(saved.value("windows/main_panes").toByteArray().isEmpty());
        EXPECT_EQ(saved.value("play/on_selection").toString().toStdString(), "false");
        EXPECT_EQ(saved.value("play/play_on").toString().toStdString(), "false");
        EXPECT_EQ(saved.value("play/volume").toString().toStdString(), "37");
        EXPECT_EQ(saved.value("collection/watch_folders").toString().toStdString(), "true");
        EXPECT_EQ(saved.value("view/sorted").toString().toStdString(), "true");
        EXPECT_EQ(saved.value("view/folders").toString().toStdString(), "false");
        EXPECT_EQ(saved.value("view/album_grouping").toString().toStdString(), "album_performer");
        EXPECT_EQ(saved.value("view/performer_albums").toString().toStdString(), "true");
        EXPECT_EQ(saved.value("play/replaygain").toString().toStdString(), "off");
        EXPECT_EQ(saved.value("play/shuffle").toString().toStdString(), "off");
        EXPECT_EQ(saved.value("play/repeat").toString().toStdString(), "off");
        EXPECT_FALSE(saved.value("add/folder").toByteArray().isEmpty());
    }
    {
        QSettings changed(ini, QSettings::IniFormat);
        changed.setValue("play/volume", 23);
        changed.setValue("play/on_selection", true);
        changed.setValue("play/play_on", true);
        changed.setValue("collection/watch_folders", false);
        changed.setValue("view/sorted", false);
        changed.setValue("view/folders", true);
        changed.setValue("view/album_grouping", "title");
        changed.setValue("view/performer_albums", false);
        changed.setValue("play/replaygain", "album");
        changed.setValue("play/shuffle", "albums");
        changed.setValue("play/repeat", "group");
        changed.setValue("windows/main_panes", "not a splitter's state");
        changed.setValue("add/folder", QByteArray::fromStdString(home.path()));
    }
    // The volume shows on the bus as soon as the window runs; the play mode shows in what the
    // window saves again, unchanged by a run that never touched it.
    EXPECT_DOUBLE_EQ(run(-1), 0.23);
    {
        QSettings saved(ini, QSettings::IniFormat);
        EXPECT_EQ(saved.value("play/on_selection").toString().toStdString(), "true");
        EXPECT_EQ(saved.value("play/play_on").toString().toStdString(), "true");
        EXPECT_EQ(saved.value("play/volume").toString().toStdString(), "23");
        EXPECT_EQ(saved.value("collection/watch_folders").toString().toStdString(), "false");
        EXPECT_EQ(saved.value("view/sorted").toString().toStdString(), "false");
        EXPECT_EQ(saved.value("view/folders").toString().toStdString(), "true");
        EXPECT_EQ(saved.value("view/album_grouping").toString().toStdString(), "title");
        EXPECT_EQ(saved.value("view/performer_albums").toString().toStdString(), "false");
        EXPECT_EQ(saved.value("play/replaygain").toString().toStdString(), "album");
        EXPECT_EQ(saved.value("play/shuffle").toString().toStdString(), "albums");
        EXPECT_EQ(saved.value("play/repeat").toString().toStdString(), "group");
        const QByteArray panes = saved.value("windows/main_panes").toByteArray();
        EXPECT_FALSE(panes.isEmpty() || panes.startsWith("not a")) << "the panes as they were";
        EXPECT_EQ(saved.value("add/folder").toByteArray().toStdString(), home.path())
            << "the add-music dialog opened in the folder last used";
        saved.setValue("play/volume", "loud");
        saved.setValue("play/shuffle", "sideways");  // no mode: "Выкл"
        saved.setValue("add/folder", QByteArray::fromStdString(home / "gone"));
    }
    EXPECT_DOUBLE_EQ(run(-1), 1.0) << "a volume that is no number does not mute the player";
    const QSettings saved(ini, QSettings::IniFormat);
    const std::string folder = saved.value("add/folder").toByteArray().toStdString();
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder, home / "gone") << "a folder gone is not opened";
    EXPECT_EQ(saved.value("play/shuffle").toString().toStdString(), "off");
    EXPECT_EQ(saved.value("play/repeat").toString().toStdString(), "group");
}

// The hook the start benchmark times: with MP3SKELNO_QUIT_WHEN_SHOWN set, a start with a stored
// collection says "shown" once the tree is drawn and ends by itself, as a close does.
TEST(WindowProgramStart, AskedToQuitWhenShownItSaysSoOnceTheTreeIsDrawnAndEnds) {
    const test::ScratchDir home;
    {
        TCollection collection;
        collection.Open(home.MakeDir("data/mp3skelno") + "/collection.sqlite");
        collection.AddDirectory(kDemo.toStdString());
        ASSERT_GT(collection.Count(), 0u);
    }
    QProcess window;
    QProcessEnvironment env = Environment(true, true, home.path());
    env.insert("MP3SKELNO_QUIT_WHEN_SHOWN", "1");
    window.setProcessEnvironment(env);
    window.start(kProgram, {});
    ASSERT_TRUE(window.waitForFinished(kStartMs)) << "it quits by itself";
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_EQ(window.readAllStandardOutput().toStdString(), "shown\n");
    EXPECT_TRUE(OwnErrorLines(window).isEmpty());
}

// A property of the media controls' object, as the bus gives it.
QVariant MediaControlsProperty(const QString& interface, const QString& name) {
    const QDBusMessage reply = CallMediaControls(QStringLiteral("org.freedesktop.DBus.Properties"),
                                                 "Get", {interface, name});
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// A playlist's object path and name, read from the (oss) at the argument's place.
std::pair<QString, QString> ReadPlaylist(const QDBusArgument& argument) {
    QDBusObjectPath path;
    QString name;
    QString icon;
    argument.beginStructure();
    argument >> path >> name >> icon;
    argument.endStructure();
    return {path.path(), name};
}

// What ActivePlaylist says: the playlist's path and name, or nothing when none plays.
std::optional<std::pair<QString, QString>> ActivePlaylist() {
    const QDBusArgument maybe =
        MediaControlsProperty("org.mpris.MediaPlayer2.Playlists", "ActivePlaylist")
            .value<QDBusArgument>();
    bool valid = false;
    maybe.beginStructure();
    maybe >> valid;
    const std::pair<QString, QString> playlist = ReadPlaylist(maybe);
    maybe.endStructure();
    return valid ? std::optional(playlist) : std::nullopt;
}

// The desktop's playlist menu, against the window itself: GetPlaylists gives a stored playlist's
// object path, and ActivatePlaylist with it plays the playlist's first entry, which the player's
// properties then show; a path of no playlist is an error and changes nothing.
TEST(WindowProgramStart, APlaylistActivatedOverTheBusPlaysItsFirstEntry) {
    ASSERT_FALSE(test::TestBusAddress().empty()) << "no dbus-daemon";
    const test::ScratchDir home;
    const std::string first = kDemo.toStdString() + "/03 Low rate.mp3";
    {
        TCollection collection;
        ASSERT_EQ(collection.Open(home.MakeDir("data/mp3skelno") + "/collection.sqlite"), "");
        collection.AddDirectory(kDemo.toStdString());
        collection.NewPlaylist("Другой");
        const std::int64_t id = collection.NewPlaylist("Вечер");
        ASSERT_TRUE(collection.AddToPlaylist(id, {first, kDemo.toStdString() + "/01 Sine 440.mp3"},
                                             static_cast<std::size_t>(-1)));
    }
    const std::unique_ptr<QProcess> window = Start({}, true, home.path());
    ASSERT_TRUE(WaitForMediaControls());
    const QString playlists = QStringLiteral("org.mpris.MediaPlayer2.Playlists");
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");

    const QDBusMessage listed =
        CallMediaControls(playlists, "GetPlaylists", {0u, 10u, "Alphabetical", false});
    ASSERT_NE(listed.type(), QDBusMessage::ErrorMessage) << listed.errorMessage().toStdString();
    std::vector<std::pair<QString, QString>> found;
    const QDBusArgument array = listed.arguments().value(0).value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        found.push_back(ReadPlaylist(array));
    }
    array.endArray();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].second, "Вечер");
    EXPECT_EQ(ActivePlaylist(), std::nullopt);

    const auto bad_paths = {QStringLiteral("/org/mp3skelno/playlist/p999"),
                            QStringLiteral("/org/mp3skelno/playlist/p01"),
                            QStringLiteral("/elsewhere")};
    const auto refused = [&] {
        for (const QString& bad : bad_paths) {
            const QDBusMessage reply = CallMediaControls(
                playlists, "ActivatePlaylist", {QVariant::fromValue(QDBusObjectPath(bad))});
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << bad.toStdString();
            EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        }
    };
    refused();
    EXPECT_EQ(MediaControlsProperty(player, "PlaybackStatus").toString(), "Stopped");

    const QDBusMessage activated = CallMediaControls(
        playlists, "ActivatePlaylist", {QVariant::fromValue(QDBusObjectPath(found[0].first))});
    ASSERT_NE(activated.type(), QDBusMessage::ErrorMessage)
        << activated.errorMessage().toStdString();
    const auto playing = [&] {
        const QVariantMap metadata =
            qdbus_cast<QVariantMap>(MediaControlsProperty(player, "Metadata"));
        return std::pair(MediaControlsProperty(player, "PlaybackStatus").toString(),
                         QUrl(metadata.value("xesam:url").toString()).toLocalFile());
    };
    const auto expected = std::pair(QStringLiteral("Playing"), QString::fromStdString(first));
    EXPECT_TRUE(QTest::qWaitFor([&] { return playing() == expected; }, kStartMs))
        << playing().first.toStdString() << " " << playing().second.toStdString();
    EXPECT_EQ(ActivePlaylist(), found[0]);

    refused();
    EXPECT_EQ(playing(), expected) << "a path of no playlist changes nothing";
    EXPECT_EQ(ActivePlaylist(), found[0]);
    EXPECT_TRUE(OwnErrorLines(*window).isEmpty());
    Stop(*window);
}

}  // namespace
}  // namespace mp3skelno
