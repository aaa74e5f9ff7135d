#include "ui/track_panel.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>

#include "metadata/audio_info.h"
#include "ui/cover_loader.h"
#include "ui_main_form.h"

namespace mp3skelno {
namespace {

// What the length label says of a track whose file was out of reach at the last refresh.
QString OutOfReachLength() {
    return QCoreApplication::translate("mp3skelno::TMainForm", "файл недоступен");
}

}  // namespace

TTrackPanel::TTrackPanel(Ui::TMainForm& ui, QObject* parent) : QObject(parent), ui_(ui) {
    // A path's both ends matter: its folder and its file's name.
    ui_.FileName->SetElideMode(Qt::ElideMiddle);
    covers_ = new TCoverLoader(ui_.CoverImage->maximumSize(), this);
    connect(covers_, &TCoverLoader::CoverReady, this, [this](const QImage& image) {
        if (image.isNull()) {
            ui_.CoverImage->clear();
        } else {
            ui_.CoverImage->setPixmap(QPixmap::fromImage(image));
        }
    });
    // The values take the focus so that a screen reader user can read them one by one
    // (SetTabOrder); they stay out of the mouse's way.
    for (QLabel* value : std::initializer_list<QLabel*>{ui_.Title, ui_.Artist, ui_.Album, ui_.Year,
                                                        ui_.Comment, ui_.FileName, ui_.Track}) {
        value->setFocusPolicy(Qt::TabFocus);
    }
    values_.Tie(*ui_.Label3, *ui_.Title);
    values_.Tie(*ui_.Label2, *ui_.Artist);
    values_.Tie(*ui_.Label9, *ui_.Album);
    values_.Tie(*ui_.Label7, *ui_.Year);
    values_.Tie(*ui_.Label10, *ui_.Comment);
    values_.Tie(*ui_.Label4, *ui_.FileName);
    values_.Tie(*ui_.Label5, *ui_.Track);
}

void TTrackPanel::Show(const TTrackEntry& track) {
    // Also when the length fails: the texts before it are shown.
    const auto describe = qScopeGuard([this] { values_.Describe(); });
    const auto text = [](std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    };
    ui_.Title->setText(text(track.Title()));
    ui_.Artist->setText(text(track.Artist()));
    ui_.Album->setText(text(track.Album()));
    ui_.Year->setText(text(track.Year()));
    ui_.Comment->setText(text(track.Comment()));
    track_ = track;
    const std::string path(track.FileName());
    ui_.FileName->setText(QFile::decodeName(QByteArray::fromStdString(path)));
    length_ms_ = 0;
    out_of_reach_ = track.Unavailable();
    if (out_of_reach_) {
        // Not opened: a file on a network share that does not answer would hold the window
        // for as long as the system waits.
        ui_.Track->setText(OutOfReachLength());
        covers_->Forget();
        return;
    }
    covers_->Request(path);
    TAudioInfo length;
    length.ReadFromFile(path);
    length_ms_ = length.Duration;
    ui_.Track->setText(QString::fromStdString(FormatTrackLength(length.Duration)));
}

void TTrackPanel::FollowState() {
    if (!track_ || track_.Unavailable() == out_of_reach_) {
        return;
    }
    const auto describe = qScopeGuard([this] { values_.Describe(); });
    out_of_reach_ = track_.Unavailable();
    if (out_of_reach_) {
        ui_.Track->setText(OutOfReachLength());
        covers_->Forget();
        return;
    }
    const std::string path(track_.FileName());
    covers_->Request(path);
    // Back after a refresh nobody pointed at this track: a length that cannot be read now
    // leaves the label empty rather than raising a box.
    try {
        ui_.Track->setText(QString::fromStdString(TrackLengthText(path)));
    } catch (const std::exception&) {
        ui_.Track->clear();
    }
}

void TTrackPanel::TakePlayerLength(std::int64_t duration_ms) {
    // The frames' length is an estimate; the player's, once it has one, is what plays. A file
    // that is no MPEG stream, or was cut after its frame count was written, differs by more than
    // the rounding of whole seconds.
    constexpr std::int64_t kRoundingMs = 1000;
    if (duration_ms > 0 && !out_of_reach_ && std::abs(duration_ms - length_ms_) > kRoundingMs) {
        length_ms_ = static_cast<std::int32_t>(
            std::min<std::int64_t>(duration_ms, std::numeric_limits<std::int32_t>::max()));
        ui_.Track->setText(QString::fromStdString(FormatTrackLength(length_ms_)));
        values_.Describe();
    }
}

}  // namespace mp3skelno
