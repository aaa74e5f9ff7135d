// The window program: the command line, the application object, the collection, then the three
// windows that live for the whole run, and the desktop's media controls over the main window.
// Only the main window is shown; closing it ends the program. When the program already runs in
// this session, a start hands its files and folders to that window and ends.
#include <QDBusConnection>
#include <QEvent>
#include <QSettings>
#include <QTimer>
#include <QTreeView>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "instance/instance_service.h"
#include "library/collection.h"
#include "library/scan/directory_lines.h"
#include "metadata/tag_journal.h"
#include "mpris/application_control.h"
#include "mpris/mpris_service.h"
#include "playback/media_player.h"
#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/application.h"
#include "ui/drop_target.h"
#include "ui/error_texts.h"
#include "ui/language_choice.h"
#include "ui/main_form.h"
#include "ui/path_opener.h"
#include "ui/playlist_branch.h"

namespace {

void WriteError(const std::string& line) {
    std::fputs(("mp3skelno: " + line + "\n").c_str(), stderr);
}

void ShowError(const std::string& message) {
    mp3skelno::TApplication::ReportException(std::make_exception_ptr(std::runtime_error(message)));
}

// A choice of the window as the settings file keeps it: by a name of its own, the first of the
// list for a name the file has that is none of them.
template <typename T>
struct TNamed {
    T value;
    const char* name;
};

template <typename T, std::size_t N>
QString NameOf(const TNamed<T> (&names)[N], T value) {
    for (const auto& entry : names) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.name);
        }
    }
    return QString::fromLatin1(names[0].name);
}

template <typename T, std::size_t N>
T ValueOf(const TNamed<T> (&names)[N], const QString& name) {
    for (const auto& entry : names) {
        if (name == QLatin1String(entry.name)) {
            return entry.value;
        }
    }
    return names[0].value;
}

// "Выравнивание громкости", "Перемешать" and "Повтор"; anything else there is "Выкл".
constexpr TNamed<mp3skelno::TLoudnessMode> kLoudnessNames[] = {
    {mp3skelno::TLoudnessMode::Off, "off"},
    {mp3skelno::TLoudnessMode::Track, "track"},
    {mp3skelno::TLoudnessMode::Album, "album"}};
constexpr TNamed<mp3skelno::TShuffle> kShuffleNames[] = {{mp3skelno::TShuffle::Off, "off"},
                                                         {mp3skelno::TShuffle::Tracks, "tracks"},
                                                         {mp3skelno::TShuffle::Albums, "albums"}};
constexpr TNamed<mp3skelno::TRepeat> kRepeatNames[] = {{mp3skelno::TRepeat::Off, "off"},
                                                       {mp3skelno::TRepeat::Track, "track"},
                                                       {mp3skelno::TRepeat::Group, "group"}};

// "Группировка альбомов" as the settings file keeps it; anything else there is the window's
// default, "По исполнителю альбома".
QString AlbumGroupingName(mp3skelno::TAlbumIdentity albums) {
    return albums == mp3skelno::TAlbumIdentity::kTitle ? QStringLiteral("title")
                                                       : QStringLiteral("album_performer");
}

// The window's own default is albums by their performer, inside the performers' nodes: what a
// listener means by an album. The tool keeps the plain grouping unless asked.
mp3skelno::TGroupingChoice GroupingFrom(const QSettings& settings) {
    return {settings.value(QStringLiteral("view/album_grouping")).toString() ==
                    AlbumGroupingName(mp3skelno::TAlbumIdentity::kTitle)
                ? mp3skelno::TAlbumIdentity::kTitle
                : mp3skelno::TAlbumIdentity::kTitleAndPerformer,
            settings.value(QStringLiteral("view/performer_albums"), true).toBool()};
}

// The program as the desktop's media controls raise and end it: through its main window, whose
// closing saves the settings and ends the program as from its menu.
class TMainWindowControl : public mp3skelno::TApplicationControl {
  public:
    explicit TMainWindowControl(mp3skelno::TMainForm& window) : window_(window) {}
    void Raise() override { window_.Raise(); }
    void Quit() override { window_.close(); }

  private:
    mp3skelno::TMainForm& window_;
};

// MP3SKELNO_QUIT_WHEN_SHOWN set: the start as a user meets it, timed from outside. Once the
// tree's first paint is done, "shown" goes to standard output and the program ends as a close
// ends it. The line follows the paint through the event queue, so it comes after the paint,
// not before.
class TQuitWhenShown : public QObject {
  public:
    explicit TQuitWhenShown(QWidget& viewport) : QObject(&viewport) {
        viewport.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // --help and --version need no display, so they are answered before Qt starts.
    const mp3skelno::TCommandLine early = mp3skelno::ParseCommandLine(argc, argv);
    if (early.Help) {
        std::fputs(mp3skelno::CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (early.Version) {
        std::fputs(mp3skelno::VersionText().c_str(), stdout);
        return 0;
    }

    mp3skelno::TApplication app(argc, argv);  // takes Qt's own options out of argv
    app.SetTitle(QStringLiteral("MP3 Daduviz"));
    app.setDesktopFileName(QStringLiteral("mp3skelno"));
    // Before any window is built: each takes its texts then.
    app.LoadTranslations(mp3skelno::UiLanguageFor(std::getenv));
    // A tag write cut by a kill or a power loss is put back before anything reads a tag.
    for (const mp3skelno::TJournalRecovery& recovery :
         mp3skelno::RecoverTagJournal(mp3skelno::ProgramDataFolder())) {
        WriteError(mp3skelno::JournalRecoveryText(recovery).toStdString());
    }

    const mp3skelno::TCommandLine command_line = mp3skelno::ParseCommandLine(argc, argv);
    std::vector<std::string> errors = command_line.Errors;
    const std::vector<std::string> paths =
        mp3skelno::ExistingAbsolutePaths(command_line.Paths, mp3skelno::WorkingDirectory(), errors);
    for (const std::string& error : errors) {
        WriteError(error);
    }

    mp3skelno::TInstanceService instance(QDBusConnection::sessionBus());
    if (!instance.Register() &&
        mp3skelno::HandOverToRunningInstance(QDBusConnection::sessionBus(), paths)) {
        return 0;
    }

    // $XDG_CONFIG_HOME/mp3skelno/mp3skelno.ini
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("mp3skelno"),
                       QStringLiteral("mp3skelno"));

    // The stored collection, shown as it was left; any fault leaves an empty collection that
    // this run does not remember, and says why.
    mp3skelno::TCollection collection;
    // Before the file is read, so that the folder branch comes back with its open folders.
    collection.SetShowsFolders(settings.value(QStringLiteral("view/folders"), false).toBool());
    // Before the file is read too: a tree stored with another grouping is regrouped once.
    collection.SetGrouping(GroupingFrom(settings));
    const std::string collection_path = command_line.Collection.empty()
                                            ? mp3skelno::DefaultCollectionPath()
                                            : command_line.Collection;
    try {
        if (const std::string moved = collection.Open(collection_path); !moved.empty()) {
            ShowError(mp3skelno::MovedAsideText(collection_path, moved).toStdString());
        }
    } catch (const mp3skelno::ECollectionStore&) {
        mp3skelno::TApplication::ReportException(std::current_exception());
    }

    // Made before the window and the media controls, which both act on it, and gone after them.
    mp3skelno::TMediaPlayer player;
    mp3skelno::TMainForm main_form(collection, player);
    mp3skelno::TAddFileForm add_file_form(collection);
    mp3skelno::TAboutBox about_box;
    main_form.SetAddFileForm(&add_file_form);
    main_form.SetAboutBox(&about_box);
    main_form.restoreGeometry(settings.value(QStringLiteral("windows/main")).toByteArray());
    main_form.RestorePanes(settings.value(QStringLiteral("windows/main_panes")).toByteArray());
    add_file_form.restoreGeometry(settings.value(QStringLiteral("windows/add")).toByteArray());
    // As bytes: a folder's name need not be valid UTF-8.
    add_file_form.OpenStartDirectory(
        settings.value(QStringLiteral("add/folder")).toByteArray().toStdString());
    main_form.SetPlaysOnSelection(settings.value(QStringLiteral("play/on_selection")).toBool());
    main_form.SetPlaysOn(settings.value(QStringLiteral("play/play_on")).toBool());
    main_form.SetWatchesFolders(
        settings.value(QStringLiteral("collection/watch_folders"), true).toBool());
    main_form.SetSortsTree(settings.value(QStringLiteral("view/sorted"), true).toBool());
    main_form.SetLoudnessMode(
        ValueOf(kLoudnessNames, settings.value(QStringLiteral("play/replaygain")).toString()));
    main_form.SetShuffle(
        ValueOf(kShuffleNames, settings.value(QStringLiteral("play/shuffle")).toString()));
    main_form.SetRepeat(
        ValueOf(kRepeatNames, settings.value(QStringLiteral("play/repeat")).toString()));
    // A value that is not a number keeps the player's own volume rather than muting it.
    bool has_volume = false;
    const int volume = settings.value(QStringLiteral("play/volume")).toInt(&has_volume);
    if (has_volume) {
        player.SetVolume(volume);
    }

    QObject::connect(&main_form, &mp3skelno::TMainForm::CollectionCleared, &add_file_form,
                     &mp3skelno::TAddFileForm::ShowCollectionCount);
    // Null without a session bus: the program runs on without it. It goes before the window. Its
    // name is the program's, as the desktop entry gives it, not the window's caption: panels
    // show one or the other, and they must agree.
    TMainWindowControl window_control(main_form);
    const std::unique_ptr<mp3skelno::TMprisService> media_controls =
        mp3skelno::TMprisService::Start(player, main_form.NowPlaying(), main_form.Playlists(),
                                        window_control, app.Title());

    mp3skelno::TPathOpener opener(main_form, add_file_form);
    mp3skelno::TDropTarget drop_target(main_form);
    QObject::connect(&drop_target, &mp3skelno::TDropTarget::Dropped, &opener,
                     &mp3skelno::TPathOpener::Open);
    QObject::connect(&instance, &mp3skelno::TInstanceService::OpenRequested, &opener,
                     [&](const std::vector<std::string>& handed_over) {
                         main_form.raise();
                         main_form.activateWindow();
                         opener.Open(handed_over);
                     });
    QObject::connect(&main_form, &mp3skelno::TMainForm::Closed, &app, [&] {
        settings.setValue(QStringLiteral("windows/main"), main_form.saveGeometry());
        settings.setValue(QStringLiteral("windows/main_panes"), main_form.PanesState());
        settings.setValue(QStringLiteral("windows/add"), add_file_form.saveGeometry());
        settings.setValue(QStringLiteral("add/folder"),
                          QByteArray::fromStdString(add_file_form.CurrentDirectory()));
        settings.setValue(QStringLiteral("play/on_selection"), main_form.PlaysOnSelection());
        settings.setValue(QStringLiteral("play/play_on"), main_form.PlaysOn());
        settings.setValue(QStringLiteral("collection/watch_folders"), main_form.WatchesFolders());
        settings.setValue(QStringLiteral("view/sorted"), main_form.SortsTree());
        settings.setValue(QStringLiteral("view/folders"), main_form.ShowsFolders());
        settings.setValue(QStringLiteral("view/album_grouping"),
                          AlbumGroupingName(main_form.Grouping().Albums));
        settings.setValue(QStringLiteral("view/performer_albums"),
                          main_form.Grouping().PerformerAlbums);
        settings.setValue(QStringLiteral("play/volume"), player.GetVolume());
        settings.setValue(QStringLiteral("play/replaygain"),
                          NameOf(kLoudnessNames, main_form.LoudnessMode()));
        settings.setValue(QStringLiteral("play/shuffle"),
                          NameOf(kShuffleNames, main_form.Shuffle()));
        settings.setValue(QStringLiteral("play/repeat"), NameOf(kRepeatNames, main_form.Repeat()));
        QCoreApplication::quit();
    });

    if (!qEnvironmentVariableIsEmpty("MP3SKELNO_QUIT_WHEN_SHOWN")) {
        new TQuitWhenShown(*main_form.findChild<QTreeView*>(QStringLiteral("TV1"))->viewport());
    }
    main_form.show();
    if (!paths.empty()) {
        opener.Open(paths);
    }
    return app.exec();
}
