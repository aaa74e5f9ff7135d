/*
 * Two D-Bus adaptors pass calls and property reads on to one TMprisService, which does the work;
 * they hold nothing but a pointer to it. Property getters forward directly, while the player's
 * methods go through Answer, which asks the service about the caller first and turns exceptions
 * into D-Bus errors.
 */
#include "mpris/mpris_adaptors.h"

#include <exception>

#include "mpris/mpris_service.h"

namespace mp3skelno {

// The service is also the QObject parent: Qt D-Bus finds adaptors among the children of the
// exported object, and the parent deletes them, so service_ stays valid for the adaptor's life.
TMprisRootAdaptor::TMprisRootAdaptor(TMprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString TMprisRootAdaptor::Identity() const {
    return service_->Identity();
}

void TMprisRootAdaptor::Raise() {
    if (service_->CallerAllowed()) {
        service_->Raise();
    }
}

void TMprisRootAdaptor::Quit() {
    if (service_->CallerAllowed()) {
        service_->Quit();
    }
}

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

// A refused caller's request is never run. The request runs before Answer returns, which is what
// lets the slots below pass lambdas that capture their arguments by reference; queuing it for
// later would leave those references dangling.
template <typename Request>
void TMprisPlayerAdaptor::Answer(Request request) {
    if (!service_->CallerAllowed()) {
        return;
    }
    // Qt is built without exception support: nothing may leave a slot.
    try {
        request();
    } catch (const std::exception& error) {
        service_->FailCall(QDBusError::Failed, QString::fromStdString(error.what()));
    }
}

QString TMprisPlayerAdaptor::PlaybackStatus() const {
    return service_->PlaybackStatus();
}

// Zero acts as Pause, and other rates are ignored: 1.5 changes nothing.
void TMprisPlayerAdaptor::SetRate(double rate) {
    if (rate == 0.0) {
        service_->Pause();
    }
}

QVariantMap TMprisPlayerAdaptor::Metadata() const {
    return service_->Metadata();
}

double TMprisPlayerAdaptor::Volume() const {
    return service_->Volume();
}

void TMprisPlayerAdaptor::SetVolume(double volume) {
    service_->SetVolume(volume);
}

// Microseconds, as MPRIS counts time: 3.5 seconds is 3500000.
qlonglong TMprisPlayerAdaptor::Position() const {
    return service_->PositionUs();
}

bool TMprisPlayerAdaptor::CanGoNext() const {
    return service_->CanGoNext();
}

bool TMprisPlayerAdaptor::CanGoPrevious() const {
    return service_->CanGoPrevious();
}

bool TMprisPlayerAdaptor::CanPlay() const {
    return service_->CanPlay();
}

bool TMprisPlayerAdaptor::CanPause() const {
    return service_->CanPause();
}

bool TMprisPlayerAdaptor::CanSeek() const {
    return service_->CanSeek();
}

void TMprisPlayerAdaptor::Next() {
    Answer([this] { service_->Next(); });
}

void TMprisPlayerAdaptor::Previous() {
    Answer([this] { service_->Previous(); });
}

void TMprisPlayerAdaptor::Pause() {
    Answer([this] { service_->Pause(); });
}

void TMprisPlayerAdaptor::PlayPause() {
    Answer([this] { service_->PlayPause(); });
}

void TMprisPlayerAdaptor::Stop() {
    Answer([this] { service_->Stop(); });
}

void TMprisPlayerAdaptor::Play() {
    Answer([this] { service_->Play(); });
}

// The offset is relative to the current position, unlike the absolute one SetPosition takes.
void TMprisPlayerAdaptor::Seek(qlonglong Offset) {
    Answer([&] { service_->SeekBy(Offset); });
}

void TMprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    Answer([&] { service_->SetPosition(TrackId.path(), Position); });
}

void TMprisPlayerAdaptor::OpenUri(const QString& Uri) {
    // A false result answers InvalidArgs here, while an exception reaches Answer and becomes
    // Failed.
    Answer([&] {
        if (!service_->OpenUri(Uri)) {
            // One answer whether the file is missing, unreadable or of another kind.
            service_->FailCall(QDBusError::InvalidArgs,
                               QStringLiteral("Not the URI of a local MP3 file: ") + Uri);
        }
    });
}

}  // namespace mp3skelno
