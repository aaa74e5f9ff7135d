#include "mpris/mpris_service.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "desktop/session_caller.h"
#include "metadata/audio_info.h"
#include "metadata/file_uri.h"
#include "mpris/bus_properties.h"
#include "mpris_player_adaptor.h"
#include "mpris_playlists_adaptor.h"
#include "mpris_root_adaptor.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;

const char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
const char kPlaylistsInterface[] = "org.mpris.MediaPlayer2.Playlists";
const char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr qlonglong kMicrosecondsPerMs = 1000;

// FNV-1a: stable from run to run, unlike std::hash, so a client may keep an id.
std::uint64_t PathHash(const std::string& path) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : path) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    }
    return hash;
}

// Whether the file holds MPEG audio: a first frame confirmed by the frame after it. Missing,
// unreadable and other files all answer no, so a caller learns nothing of which it was.
bool HoldsMpegAudio(const std::string& path) {
    TAudioInfo info;
    try {
        info.ReadFromFile(path);
    } catch (const std::exception&) {
        return false;
    }
    return info.FirstFrame >= 0;
}

}  // namespace

// OpenUri's looks at files run on threads of their own, as many as calls wait. Nothing waits for
// one at the end: a look stuck on a share keeps its thread, which ends with the program, and its
// answer goes nowhere once the service is gone.
struct TMprisService::TChecks {
    std::mutex mutex;
    TMprisService* service = nullptr;  // null once the service is gone
};

QString TrackIdFor(const std::string& path) {
    if (path.empty()) {
        return QString::fromLatin1(kNoTrack);
    }
    // Under the program's own name: MPRIS 2 keeps /org/mpris for its own paths, NoTrack aside.
    return QStringLiteral("/org/mp3skelno/track/t%1").arg(PathHash(path), 16, 16, QLatin1Char('0'));
}

std::unique_ptr<TMprisService> TMprisService::Start(TMediaPlayer& player, TNowPlaying& now_playing,
                                                    TPlaylistShelf& playlists,
                                                    TApplicationControl& application,
                                                    QString identity, QDBusConnection bus) {
    if (!bus.isConnected()) {
        std::fprintf(stderr,
                     "mp3skelno: no D-Bus session bus (%s); the desktop's media controls will "
                     "not see the program\n",
                     qUtf8Printable(bus.lastError().message()));
        return nullptr;
    }
    std::unique_ptr<TMprisService> service(
        new TMprisService(player, now_playing, playlists, application, std::move(identity), bus));
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), service.get())) {
        std::fprintf(stderr, "mp3skelno: cannot export %s on the session bus: %s\n", kObjectPath,
                     qUtf8Printable(bus.lastError().message()));
        return nullptr;
    }
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        std::fprintf(stderr,
                     "mp3skelno: the name %s is taken on the session bus; the desktop's media "
                     "controls will not see this instance\n",
                     kServiceName);
        return nullptr;
    }
    service->registered_ = true;
    return service;
}

TMprisService::TMprisService(TMediaPlayer& player, TNowPlaying& now_playing,
                             TPlaylistShelf& playlists, TApplicationControl& application,
                             QString identity, QDBusConnection bus)
    : player_(player),
      now_playing_(now_playing),
      playlists_(playlists),
      application_(application),
      identity_(std::move(identity)),
      bus_(std::move(bus)),
      root_((RegisterPlaylistTypes(), new TMprisRootAdaptor(this))),
      player_adaptor_(new TMprisPlayerAdaptor(this)),
      playlists_adaptor_(new TMprisPlaylistsAdaptor(this)),
      audio_check_(HoldsMpegAudio),
      checks_(std::make_shared<TChecks>()) {
    checks_->service = this;
    new TBusProperties(this);  // owned as a QObject child
    announced_ = PlayerProperties();
    announced_playlists_ = PlaylistsProperties();
    announced_names_ = playlists_.PlaylistList();
    player_.AddObserver(this);
    now_playing_.AddObserver(this);
    playlists_.AddObserver(this);
}

TMprisService::~TMprisService() {
    {
        // Under the lock: a look that ends now finds no service and posts nothing.
        const std::lock_guard lock(checks_->mutex);
        checks_->service = nullptr;
    }
    player_.RemoveObserver(this);
    now_playing_.RemoveObserver(this);
    playlists_.RemoveObserver(this);
    if (registered_) {
        bus_.unregisterService(QString::fromLatin1(kServiceName));
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

template <typename Request>
void TMprisService::Answer(Request request) {
    if (!CallerAllowed()) {
        return;
    }
    // Qt is built without exception support: nothing may leave a call from QtDBus.
    try {
        request();
    } catch (const std::exception& error) {
        FailCall(QDBusError::Failed, QString::fromStdString(error.what()));
    }
}

void TMprisService::Raise() {
    Answer([this] { application_.Raise(); });
}

void TMprisService::Quit() {
    Answer([this] { application_.Quit(); });
}

QString TMprisService::PlaybackStatus() const {
    // A track stepped to plays, to a panel, while its file is still being opened: no Stopped
    // between two tracks.
    switch (player_.ModeOnceOpen()) {
        case Mode::Playing:
            return QStringLiteral("Playing");
        case Mode::Paused:
            return QStringLiteral("Paused");
        default:
            return QStringLiteral("Stopped");
    }
}

std::int64_t TMprisService::CurrentDurationMs() const {
    return player_.GetMode() == Mode::NotOpen ? 0 : player_.GetDurationMs();
}

QVariantMap TMprisService::Metadata() const {
    const TTrackInfo track = now_playing_.CurrentTrack();
    QVariantMap metadata;
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(TrackIdFor(track.path))));
    if (track.path.empty()) {
        return metadata;
    }
    // The length only of the file that is open: that of a track only shown is not known yet.
    const std::int64_t duration = CurrentDurationMs();
    if (duration > 0 && player_.GetFileName() == track.path) {
        metadata.insert(QStringLiteral("mpris:length"),
                        QVariant::fromValue(qlonglong{duration * kMicrosecondsPerMs}));
    }
    metadata.insert(QStringLiteral("xesam:url"), QString::fromStdString(FileUriFor(track.path)));
    metadata.insert(QStringLiteral("xesam:title"), QString::fromStdString(track.title));
    if (!track.artist.empty()) {
        metadata.insert(QStringLiteral("xesam:artist"),
                        QStringList{QString::fromStdString(track.artist)});
    }
    if (!track.album.empty()) {
        metadata.insert(QStringLiteral("xesam:album"), QString::fromStdString(track.album));
    }
    if (const QString art = cover_art_.UrlFor(track.path); !art.isEmpty()) {
        metadata.insert(QStringLiteral("mpris:artUrl"), art);
    }
    return metadata;
}

double TMprisService::Volume() const {
    return player_.GetVolume() / static_cast<double>(TMediaPlayer::kMaxVolume);
}

void TMprisService::SetRate(double rate) {
    if (rate == 0.0) {
        PauseIfPlaying();
    }
}

void TMprisService::SetVolume(double volume) {
    if (std::isnan(volume)) {
        return;
    }
    volume = std::clamp(volume, 0.0, 1.0);
    player_.SetVolume(static_cast<int>(std::lround(volume * TMediaPlayer::kMaxVolume)));
}

namespace {

constexpr struct {
    TRepeat repeat;
    const char* status;
} kLoopStatuses[] = {
    {TRepeat::Off, "None"},
    {TRepeat::Track, "Track"},
    {TRepeat::Group, "Playlist"},
};

}  // namespace

QString TMprisService::LoopStatus() const {
    const TRepeat repeat = now_playing_.Modes().repeat;
    for (const auto& loop : kLoopStatuses) {
        if (loop.repeat == repeat) {
            return QString::fromLatin1(loop.status);
        }
    }
    return QStringLiteral("None");
}

void TMprisService::SetLoopStatus(const QString& status) {
    for (const auto& loop : kLoopStatuses) {
        if (status == QLatin1String(loop.status)) {
            Answer([&] { now_playing_.SetRepeat(loop.repeat); });
            return;
        }
    }
    FailCall(QDBusError::InvalidArgs,
             QStringLiteral("LoopStatus is None, Track or Playlist, not \"%1\"").arg(status));
}

bool TMprisService::Shuffle() const {
    return now_playing_.Modes().shuffle != TShuffle::Off;
}

void TMprisService::SetShuffle(bool shuffle) {
    Answer([&] {
        if (shuffle != Shuffle()) {
            now_playing_.SetShuffle(shuffle ? TShuffle::Tracks : TShuffle::Off);
        }
    });
}

qlonglong TMprisService::PositionUs() const {
    return player_.GetPositionMs() * kMicrosecondsPerMs;
}

bool TMprisService::CanPlay() const {
    return !now_playing_.CurrentTrack().path.empty();
}

bool TMprisService::CanPause() const {
    return player_.ModeOnceOpen() != Mode::NotOpen;
}

bool TMprisService::CanSeek() const {
    return CurrentDurationMs() > 0;
}

bool TMprisService::CanGoNext() const {
    return now_playing_.CanGoNext();
}

bool TMprisService::CanGoPrevious() const {
    return now_playing_.CanGoPrevious();
}

void TMprisService::Play() {
    Answer([this] { now_playing_.PlayCurrent(); });
}

void TMprisService::PauseIfPlaying() {
    if (player_.ModeOnceOpen() == Mode::Playing) {
        player_.Pause();
    }
}

void TMprisService::Pause() {
    Answer([this] { PauseIfPlaying(); });
}

void TMprisService::PlayPause() {
    Answer([this] {
        if (player_.ModeOnceOpen() == Mode::Playing) {
            player_.Pause();
        } else {
            now_playing_.PlayCurrent();
        }
    });
}

void TMprisService::Stop() {
    Answer([this] {
        if (player_.ModeOnceOpen() != Mode::NotOpen) {
            player_.Stop();
            // A stopped track starts again from its beginning, and a panel's bar says so
            // (Seeked). The window's own Stop keeps the position, as it always has.
            player_.Seek(0);
        }
    });
}

void TMprisService::Next() {
    Answer([this] { now_playing_.Next(); });
}

void TMprisService::Previous() {
    Answer([this] { now_playing_.Previous(); });
}

void TMprisService::Seek(qlonglong offset_us) {
    Answer([&] {
        if (!CanSeek()) {
            return;
        }
        const std::int64_t target = player_.GetPositionMs() + offset_us / kMicrosecondsPerMs;
        if (target > CurrentDurationMs()) {
            now_playing_.Next();  // past the end: as the interface asks, the next track
            return;
        }
        player_.Seek(std::max<std::int64_t>(target, 0));
    });
}

void TMprisService::SetPosition(const QDBusObjectPath& track_id, qlonglong position_us) {
    Answer([&] {
        // A request meant for a track that is no longer current is ignored, as the interface
        // asks.
        if (!CanSeek() || track_id.path() != TrackIdFor(now_playing_.CurrentTrack().path) ||
            position_us < 0 || position_us / kMicrosecondsPerMs > CurrentDurationMs()) {
            return;
        }
        player_.Seek(position_us / kMicrosecondsPerMs);
    });
}

QStringList TMprisService::SupportedMimeTypes() const {
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-mpegurl"),
            QStringLiteral("audio/x-scpls"), QStringLiteral("application/xspf+xml")};
}

void TMprisService::OpenUri(const QString& uri) {
    Answer([&] {
        const QByteArray utf8 = uri.toUtf8();
        const std::optional<std::string> path = LocalPathOfUri(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        if (path && playlists_.ImportPlaylistFile(*path)) {
            return;
        }
        // Asked before anything changes: a file that is not MPEG audio (the one type offered in
        // SupportedMimeTypes) leaves what plays playing and what is shown shown. One answer
        // whether the file is missing, unreadable or of another kind.
        if (!path) {
            FailCall(QDBusError::InvalidArgs,
                     QStringLiteral("Not the URI of a local MP3 file: ") + uri);
            return;
        }
        const std::uint64_t request = ++open_requests_;
        if (calledFromDBus()) {
            setDelayedReply(true);
            open_calls_.emplace(request, message());
        }
        std::thread([checks = checks_, check = audio_check_, request, path = *path, uri] {
            const bool holds_audio = check(path);
            const std::lock_guard lock(checks->mutex);
            if (TMprisService* service = checks->service) {
                QMetaObject::invokeMethod(
                    service,
                    [service, request, path, uri, holds_audio] {
                        service->AudioChecked(request, path, uri, holds_audio);
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
    });
}

void TMprisService::AudioChecked(std::uint64_t request, const std::string& path, const QString& uri,
                                 bool holds_audio) {
    std::optional<QDBusMessage> call;
    if (const auto waiting = open_calls_.find(request); waiting != open_calls_.end()) {
        call = std::move(waiting->second);
        open_calls_.erase(waiting);
    }
    const auto fail = [&](QDBusError::ErrorType type, const QString& text) {
        if (call) {
            bus_.send(call->createErrorReply(type, text));
        }
    };
    if (!holds_audio) {
        fail(QDBusError::InvalidArgs, QStringLiteral("Not the URI of a local MP3 file: ") + uri);
        return;
    }
    // A look that ends after a later open's changes nothing: the later one is what was asked.
    if (request > opened_) {
        opened_ = request;
        // Qt is built without exception support: nothing may leave a queued call either.
        try {
            now_playing_.OpenAndPlay(path);
        } catch (const std::exception& error) {
            fail(QDBusError::Failed, QString::fromStdString(error.what()));
            return;
        }
    }
    if (call) {
        bus_.send(call->createReply());
    }
}

uint TMprisService::PlaylistCount() const {
    return static_cast<uint>(playlists_.PlaylistList().size());
}

TMprisMaybePlaylist TMprisService::ActivePlaylist() const {
    const std::optional<std::int64_t> active = playlists_.ActivePlaylist();
    if (active) {
        for (const TPlaylistSummary& playlist : playlists_.PlaylistList()) {
            if (playlist.id == *active) {
                return {true, MprisPlaylistOf(playlist)};
            }
        }
    }
    // Not valid: the structure is still there, with the root path, which names no playlist.
    return {false, {QDBusObjectPath(QStringLiteral("/")), QString(), QString()}};
}

void TMprisService::ActivatePlaylist(const QDBusObjectPath& playlist_id) {
    Answer([&] {
        const std::optional<std::int64_t> id = PlaylistIdOfPath(playlist_id.path());
        std::vector<TPlaylistSummary> playlists;
        if (id) {
            playlists = playlists_.PlaylistList();
        }
        if (std::none_of(playlists.begin(), playlists.end(),
                         [&](const TPlaylistSummary& playlist) { return playlist.id == *id; })) {
            FailCall(QDBusError::InvalidArgs,
                     QStringLiteral("No such playlist: ") + playlist_id.path());
            return;
        }
        playlists_.PlayPlaylist(*id);
    });
}

TMprisPlaylistList TMprisService::GetPlaylists(uint index, uint max_count, const QString& order,
                                               bool reverse_order) {
    TMprisPlaylistList listed;
    Answer([&] {
        std::optional<TMprisPlaylistList> playlists =
            ListPlaylists(playlists_.PlaylistList(), index, max_count, order, reverse_order);
        if (!playlists) {
            FailCall(QDBusError::InvalidArgs,
                     QStringLiteral("The orderings are %1, not \"%2\"")
                         .arg(PlaylistOrderings().join(QStringLiteral(", ")), order));
            return;
        }
        listed = std::move(*playlists);
    });
    return listed;
}

bool TMprisService::CallerAllowed() {
    if (!calledFromDBus() || CalledByThisUser(connection(), message())) {
        return true;
    }
    sendErrorReply(QDBusError::AccessDenied, NotThisUserText());
    return false;
}

void TMprisService::FailCall(QDBusError::ErrorType type, const QString& message) {
    if (calledFromDBus()) {
        sendErrorReply(type, message);
    }
}

QVariantMap TMprisService::PlayerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), PlaybackStatus()},
        {QStringLiteral("Rate"), 1.0},
        {QStringLiteral("MinimumRate"), 1.0},
        {QStringLiteral("MaximumRate"), 1.0},
        {QStringLiteral("Metadata"), Metadata()},
        {QStringLiteral("Volume"), Volume()},
        {QStringLiteral("LoopStatus"), LoopStatus()},
        {QStringLiteral("Shuffle"), Shuffle()},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
        {QStringLiteral("CanPlay"), CanPlay()},
        {QStringLiteral("CanPause"), CanPause()},
        {QStringLiteral("CanSeek"), CanSeek()},
        {QStringLiteral("CanControl"), true},
    };
}

QVariantMap TMprisService::PlaylistsProperties() const {
    return {
        {QStringLiteral("PlaylistCount"), PlaylistCount()},
        {QStringLiteral("ActivePlaylist"), QVariant::fromValue(ActivePlaylist())},
    };
}

namespace {

// The values of `now` that differ from those of `announced`, which becomes `now`.
QVariantMap TakeChanges(QVariantMap& announced, QVariantMap now) {
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (announced.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    announced = std::move(now);
    return changed;
}

}  // namespace

void TMprisService::AnnounceChanges() {
    const QVariantMap player_changes = TakeChanges(announced_, PlayerProperties());
    const QVariantMap playlist_changes = TakeChanges(announced_playlists_, PlaylistsProperties());
    std::vector<TPlaylistSummary> names = playlists_.PlaylistList();
    std::vector<TPlaylistSummary> renamed;
    for (const TPlaylistSummary& playlist : names) {
        for (const TPlaylistSummary& was : announced_names_) {
            if (was.id == playlist.id && was.name != playlist.name) {
                renamed.push_back(playlist);
            }
        }
    }
    announced_names_ = std::move(names);
    if (!registered_) {
        return;
    }
    const auto tell = [this](const char* interface, const QVariantMap& changed) {
        if (changed.isEmpty()) {
            return;
        }
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << QString::fromLatin1(interface) << changed << QStringList();
        bus_.send(signal);
    };
    tell(kPlayerInterface, player_changes);
    tell(kPlaylistsInterface, playlist_changes);
    for (const TPlaylistSummary& playlist : renamed) {
        emit playlists_adaptor_->PlaylistChanged(MprisPlaylistOf(playlist));
    }
}

void TMprisService::ScheduleAnnouncement() {
    // A change of track closes, opens and plays; told as it happens, panels would see Stopped,
    // no length and another track in between, and flicker. Told once the turn of the event loop
    // is over and the open has ended (its end is told again), they see where it ended.
    if (announcement_queued_) {
        return;
    }
    announcement_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            announcement_queued_ = false;
            if (!player_.Opening()) {
                AnnounceChanges();
            }
        },
        Qt::QueuedConnection);
}

void TMprisService::ModeChanged(TMediaPlayer::TMPModes) {
    ScheduleAnnouncement();
}

void TMprisService::ModeOnceOpenChanged() {
    ScheduleAnnouncement();
}

void TMprisService::OpenFailed(const std::string&) {
    ScheduleAnnouncement();
}

void TMprisService::TrackEnded() {
    ScheduleAnnouncement();
}

void TMprisService::TrackChanged(const std::string&) {
    AnnounceChanges();
}

void TMprisService::PlaybackFailed(const std::string&) {
    ScheduleAnnouncement();
}

void TMprisService::Seeked(std::int64_t position_ms) {
    ScheduleAnnouncement();
    emit player_adaptor_->Seeked(position_ms * kMicrosecondsPerMs);
}

void TMprisService::DurationChanged(std::int64_t) {
    ScheduleAnnouncement();
}

void TMprisService::VolumeChanged(int) {
    ScheduleAnnouncement();
}

void TMprisService::NowPlayingChanged() {
    ScheduleAnnouncement();
}

void TMprisService::PlaylistsChanged() {
    ScheduleAnnouncement();
}

}  // namespace mp3skelno
