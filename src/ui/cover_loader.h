#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace mp3skelno {

struct TCoverImage;
class TPanelReads;

// Loads album covers for the track panel on threads of their own (TPanelReads), so that stepping
// through the tree never waits on a picture. Decoded covers are kept by what they are (see
// TCoverImage), so an album's tracks share one, and each track remembers its cover, so going back
// to a track shows it at once. The newest request wins: an older one that has not started is
// dropped, one that is loading is kept for the cache but not shown.
class TCoverLoader : public QObject {
    Q_OBJECT

  public:
    // `box`: the size covers are scaled to fit.
    explicit TCoverLoader(QSize box, QObject* parent = nullptr);
    ~TCoverLoader() override;

    // CoverReady follows with the track's cover: at once when it is known, else when it has
    // been loaded, unless another request or Forget came first.
    void Request(const std::string& track_path);
    // No cover is wanted now (a track out of reach): CoverReady with a null image.
    void Forget();

    // No load is running (its answer may still wait in the event queue); for tests.
    bool Idle() const;

  signals:
    // A null image when the track has no cover that can be shown.
    void CoverReady(const QImage& image);

  private:
    void Loaded(std::uint64_t request, const QString& track, const TCoverImage& cover);

    QSize box_;
    QCache<QString, QImage> covers_;       // by the cover's key
    QCache<QString, QString> track_keys_;  // a track's cover key; empty: none to show
    std::uint64_t request_ = 0;            // the newest request's number
    std::unique_ptr<TPanelReads> reads_;
};

}  // namespace mp3skelno
