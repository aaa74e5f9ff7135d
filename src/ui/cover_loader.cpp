#include "ui/cover_loader.h"

#include "ui/cover_image.h"
#include "ui/panel_reads.h"

namespace mp3skelno {
namespace {

// Two loads at once keep a slow disk busy without starving the tag reads of an add.
constexpr int kLoadThreads = 2;
// Covers kept decoded; at the panel's size one is some 64 KB.
constexpr int kCachedCovers = 64;
// Tracks whose cover key is remembered; a key is a short string.
constexpr int kRememberedTracks = 4096;

// Latin-1 keeps every byte of a name that is not UTF-8 apart.
QString TrackKey(const std::string& path) {
    return QString::fromLatin1(QByteArray::fromStdString(path));
}

}  // namespace

TCoverLoader::TCoverLoader(QSize box, QObject* parent)
    : QObject(parent),
      box_(box),
      covers_(kCachedCovers),
      track_keys_(kRememberedTracks),
      reads_(std::make_unique<TPanelReads>(*this, kLoadThreads)) {}

TCoverLoader::~TCoverLoader() = default;

bool TCoverLoader::Idle() const {
    return reads_->Idle();
}

void TCoverLoader::Request(const std::string& track_path) {
    ++request_;
    reads_->Drop();  // the user moved on before it started
    const QString track = TrackKey(track_path);
    if (const QString* key = track_keys_.object(track)) {
        if (key->isEmpty()) {
            emit CoverReady(QImage());
            return;
        }
        if (const QImage* known = covers_.object(*key)) {
            emit CoverReady(*known);
            return;
        }
    }
    emit CoverReady(QImage());  // the last track's cover is not this one's
    reads_->Run([this, request = request_, track, track_path, box = box_] {
        const TCoverImage cover = LoadCoverImage(track_path, box);
        return [this, request, track, cover] { Loaded(request, track, cover); };
    });
}

void TCoverLoader::Forget() {
    ++request_;
    reads_->Drop();
    emit CoverReady(QImage());
}

void TCoverLoader::Loaded(std::uint64_t request, const QString& track, const TCoverImage& cover) {
    const bool shown = !cover.Key.isEmpty() && !cover.Image.isNull();
    track_keys_.insert(track, new QString(shown ? cover.Key : QString()));
    if (shown) {
        covers_.insert(cover.Key, new QImage(cover.Image));
    }
    if (request == request_) {
        emit CoverReady(cover.Image);
    }
}

}  // namespace mp3skelno
