#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mpris/application_control.h"
#include "mpris/cover_art.h"
#include "mpris/mpris_playlists.h"
#include "play/now_playing.h"
#include "play/playlist_shelf.h"
#include "playback/media_player.h"

// Generated from the interfaces' XML by qdbusxml2cpp, which puts them in no namespace.
class TMprisRootAdaptor;
class TMprisPlayerAdaptor;
class TMprisPlaylistsAdaptor;

namespace mp3skelno {

// The program as the desktop's media controls see it: MPRIS 2 on the session bus, as
// org.mpris.MediaPlayer2.mp3skelno. It follows the player and the window's current track, tells
// the bus of every change, and passes the requests it receives on to them. main owns it for the
// run; it must go before the player and the window it watches.
//
// The generated adaptors hand every property and call to the members named as on the bus; each
// call, and each property written (TBusProperties), passes CallerAllowed first.
class TMprisService : public QObject,
                      public QDBusContext,
                      private TMediaPlayerObserver,
                      private TNowPlayingObserver,
                      private TPlaylistShelfObserver {
    Q_OBJECT
    // org.mpris.MediaPlayer2
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
    // org.mpris.MediaPlayer2.Player
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(qlonglong Position READ PositionUs)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
    // org.mpris.MediaPlayer2.Playlists
    Q_PROPERTY(uint PlaylistCount READ PlaylistCount)
    Q_PROPERTY(QStringList Orderings READ Orderings)
    Q_PROPERTY(mp3skelno::TMprisMaybePlaylist ActivePlaylist READ ActivePlaylist)

  public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.mp3skelno";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // On `bus`; null, after one line on standard error, when there is no bus or the name is taken
    // (the program then runs without it).
    static std::unique_ptr<TMprisService> Start(
        TMediaPlayer& player, TNowPlaying& now_playing, TPlaylistShelf& playlists,
        TApplicationControl& application, QString identity,
        QDBusConnection bus = QDBusConnection::sessionBus());
    ~TMprisService() override;

    // org.mpris.MediaPlayer2
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    const QString& Identity() const { return identity_; }
    QString DesktopEntry() const { return QStringLiteral("mp3skelno"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    // MP3 files, and the playlist files OpenUri imports.
    QStringList SupportedMimeTypes() const;
    void Raise();
    void Quit();

    // org.mpris.MediaPlayer2.Player
    QString PlaybackStatus() const;
    double Rate() const { return 1.0; }
    // One speed only, which MPRIS lets a player keep; 0.0 means pause.
    void SetRate(double rate);
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    // "Повтор": None for Выкл, Track for Трек, Playlist for Группа; any other name is an error
    // reply, and nothing changes.
    QString LoopStatus() const;
    void SetLoopStatus(const QString& status);
    // "Перемешать": on by tracks or by albums. Turned on it shuffles by tracks, unless it
    // shuffles already.
    bool Shuffle() const;
    void SetShuffle(bool shuffle);
    qlonglong PositionUs() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }
    // A failure of the player or the window becomes the error reply of the call.
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset_us);
    void SetPosition(const QDBusObjectPath& track_id, qlonglong position_us);
    // A playlist file is imported; otherwise an error reply, changing nothing, when the URI names
    // no local file of MPEG audio. The file is looked at off the window's thread, and the call
    // answered when it has been: a file on a share that stopped answering holds its caller, not
    // the window. Of two opens, the one asked for last is the one that stays.
    void OpenUri(const QString& uri);
    // Whether a file may be opened; run off the window's thread. Tests put one that hangs.
    using TAudioCheck = std::function<bool(const std::string& path)>;
    void SetAudioCheck(TAudioCheck check) { audio_check_ = std::move(check); }

    // org.mpris.MediaPlayer2.Playlists
    uint PlaylistCount() const;
    QStringList Orderings() const { return PlaylistOrderings(); }
    TMprisMaybePlaylist ActivePlaylist() const;
    // An error reply for a path that names no playlist, and for an ordering not offered.
    void ActivatePlaylist(const QDBusObjectPath& playlist_id);
    TMprisPlaylistList GetPlaylists(uint index, uint max_count, const QString& order,
                                    bool reverse_order);

    // Whether the D-Bus call being served, if any, comes from this program's user; others are
    // answered AccessDenied here. The one check of every call and property write.
    bool CallerAllowed();
    // Answers the D-Bus call being served, if any, with an error.
    void FailCall(QDBusError::ErrorType type, const QString& message);

  private:
    TMprisService(TMediaPlayer& player, TNowPlaying& now_playing, TPlaylistShelf& playlists,
                  TApplicationControl& application, QString identity, QDBusConnection bus);

    // Runs a request of the bus once the caller is allowed; an exception carrying the user's
    // message becomes the error reply of the call that made it.
    template <typename Request>
    void Answer(Request request);
    void PauseIfPlaying();
    // The answer of OpenUri's look at `path`, on the window's thread.
    void AudioChecked(std::uint64_t request, const std::string& path, const QString& uri,
                      bool holds_audio);

    // TMediaPlayerObserver
    void ModeChanged(TMediaPlayer::TMPModes mode) override;
    void ModeOnceOpenChanged() override;
    void OpenFailed(const std::string& message) override;
    void TrackEnded() override;
    void TrackChanged(const std::string& path) override;
    void PlaybackFailed(const std::string& message) override;
    void Seeked(std::int64_t position_ms) override;
    void DurationChanged(std::int64_t duration_ms) override;
    void VolumeChanged(int percent) override;
    // TNowPlayingObserver
    void NowPlayingChanged() override;
    // TPlaylistShelfObserver
    void PlaylistsChanged() override;

    // Every property of the player interface but Position, as the bus would be told it.
    QVariantMap PlayerProperties() const;
    // The playlists interface's properties, likewise.
    QVariantMap PlaylistsProperties() const;
    // Sends PropertiesChanged with whatever differs from what was sent last, and PlaylistChanged
    // for each playlist whose name differs.
    void AnnounceChanges();
    // The same, once the changes of this turn of the event loop are done.
    void ScheduleAnnouncement();
    std::int64_t CurrentDurationMs() const;

    TMediaPlayer& player_;
    TNowPlaying& now_playing_;
    TPlaylistShelf& playlists_;
    TApplicationControl& application_;
    QString identity_;
    QDBusConnection bus_;
    TMprisRootAdaptor* root_;                    // owned as a QObject child
    TMprisPlayerAdaptor* player_adaptor_;        // the same
    TMprisPlaylistsAdaptor* playlists_adaptor_;  // the same
    QVariantMap announced_;
    QVariantMap announced_playlists_;
    std::vector<TPlaylistSummary> announced_names_;
    bool registered_ = false;
    bool announcement_queued_ = false;
    mutable TCoverArt cover_art_;  // a cache of the last track's cover, read by Metadata
    // OpenUri's looks at files: the calls still to answer, by request, and the newest opened.
    TAudioCheck audio_check_;
    struct TChecks;
    std::shared_ptr<TChecks> checks_;
    std::map<std::uint64_t, QDBusMessage> open_calls_;
    std::uint64_t open_requests_ = 0;
    std::uint64_t opened_ = 0;
};

// The track id MPRIS asks for: an object path, the same for a file every time it is current.
QString TrackIdFor(const std::string& path);

}  // namespace mp3skelno
