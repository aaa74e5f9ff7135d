#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>

#include "mpris/cover_art.h"
#include "play/now_playing.h"
#include "playback/media_player.h"

namespace mp3skelno {

class TMprisRootAdaptor;
class TMprisPlayerAdaptor;

// The program as the desktop's media controls see it: MPRIS 2 on the session bus, as
// org.mpris.MediaPlayer2.mp3skelno. It follows the player and the window's current track, tells
// the bus of every change, and passes the requests it receives on to them. main owns it for the
// run; it must go before the player and the window it watches.
class TMprisService : public QObject,
                      public QDBusContext,
                      private TMediaPlayerObserver,
                      private TNowPlayingObserver {
    Q_OBJECT

  public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.mp3skelno";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // On `bus`; null, after one line on standard error, when there is no bus or the name is taken
    // (the program then runs without it).
    static std::unique_ptr<TMprisService> Start(
        TMediaPlayer& player, TNowPlaying& now_playing, QString identity,
        QDBusConnection bus = QDBusConnection::sessionBus());
    ~TMprisService() override;

    // What the adaptors show and do; the D-Bus names are theirs.
    const QString& Identity() const { return identity_; }
    void Raise();
    void Quit();

    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    qlonglong PositionUs() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;

    // These throw an exception carrying the user's message when the player or the window fails.
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void SeekBy(qlonglong offset_us);
    void SetPosition(const QString& track_id, qlonglong position_us);
    // False, changing nothing, when the URI names no local file of MPEG audio.
    bool OpenUri(const QString& uri);
    // Whether the D-Bus call being served, if any, comes from this program's user; others are
    // answered AccessDenied here.
    bool CallerAllowed();
    // Answers the D-Bus call being served, if any, with an error.
    void FailCall(QDBusError::ErrorType type, const QString& message);

  private:
    TMprisService(TMediaPlayer& player, TNowPlaying& now_playing, QString identity,
                  QDBusConnection bus);

    // TMediaPlayerObserver
    void ModeChanged(TMediaPlayer::TMPModes mode) override;
    void TrackEnded() override;
    void TrackChanged(const std::string& path) override;
    void PlaybackFailed(const std::string& message) override;
    void Seeked(std::int64_t position_ms) override;
    void DurationChanged(std::int64_t duration_ms) override;
    void VolumeChanged(int percent) override;
    // TNowPlayingObserver
    void NowPlayingChanged() override;

    // Every property of the player interface but Position, as the bus would be told it.
    QVariantMap PlayerProperties() const;
    // Sends PropertiesChanged with whatever differs from what was sent last.
    void AnnounceChanges();
    // The same, once the changes of this turn of the event loop are done.
    void ScheduleAnnouncement();
    std::int64_t CurrentDurationMs() const;

    TMediaPlayer& player_;
    TNowPlaying& now_playing_;
    QString identity_;
    QDBusConnection bus_;
    TMprisRootAdaptor* root_;              // owned as a QObject child
    TMprisPlayerAdaptor* player_adaptor_;  // the same
    QVariantMap announced_;
    bool registered_ = false;
    bool announcement_queued_ = false;
    mutable TCoverArt cover_art_;  // a cache of the last track's cover, read by Metadata
};

// The track id MPRIS asks for: an object path, the same for a file every time it is current.
QString TrackIdFor(const std::string& path);

}  // namespace mp3skelno
