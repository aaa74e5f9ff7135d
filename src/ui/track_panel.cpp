#include "ui/track_panel.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "metadata/audio_info.h"
#include "ui/application.h"
#include "ui/cover_loader.h"
#include "ui/panel_reads.h"
#include "ui_main_form.h"

namespace mp3skelno {
namespace {

// What the length label says of a track whose file was out of reach at the last refresh.
QString OutOfReachLength() {
    return QCoreApplication::translate("mp3skelno::TMainForm", "файл недоступен");
}

// What the length label says while the length is being read.
QString LengthComing() {
    return QStringLiteral("\u2026");
}

std::int32_t ReadLength(const std::string& path) {
    TAudioInfo length;
    length.ReadFromFile(path);
    return length.Duration;
}

}  // namespace

TTrackPanel::TTrackPanel(Ui::TMainForm& ui, QObject* parent)
    : QObject(parent),
      ui_(ui),
      read_length_(ReadLength),
      // One read at a time: a walk down the tree reads only where it stops.
      lengths_(std::make_unique<TPanelReads>(*this, 1)) {
    length_wait_.setSingleShot(true);
    length_wait_.setTimerType(Qt::PreciseTimer);  // not sooner: a coarse one fires up to 5% early
    length_wait_.setInterval(kLengthWaitMs);
    connect(&length_wait_, &QTimer::timeout, this, [this] { LengthLate(); });
    open_wait_.setSingleShot(true);
    open_wait_.setTimerType(Qt::PreciseTimer);
    open_wait_.setInterval(kLengthWaitMs);
    connect(&open_wait_, &QTimer::timeout, this, [this] {
        if (!out_of_reach_ && track_.HasPath(opening_)) {
            open_late_ = true;
            ForgetLength();  // the player's length is what counts now
            SetLength(OutOfReachLength());
        }
    });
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

TTrackPanel::~TTrackPanel() = default;

bool TTrackPanel::LengthIdle() const {
    return lengths_->Idle();
}

void TTrackPanel::Show(const TTrackEntry& track, TShowFor purpose) {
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
    const std::string path = track.Path();
    ui_.FileName->setText(QFile::decodeName(QByteArray::fromStdString(path)));
    length_ms_ = 0;
    open_late_ = false;
    out_of_reach_ = track.Unavailable();
    if (out_of_reach_) {
        // Not opened: a file on a network share that does not answer would hold the window
        // for as long as the system waits.
        ForgetLength();
        ui_.Track->setText(OutOfReachLength());
        covers_->Forget();
        return;
    }
    covers_->Request(path);
    if (purpose == TShowFor::Browsing) {
        RequestLength(path, true);
        return;
    }
    // Whoever handed the file in hears at once that it cannot be read, and says so with the
    // other paths it handed in; a file about to be opened that cannot be read stops here, with
    // the box that says why in the file's own words.
    ForgetLength();
    if (ui_.Track->text() == LengthComing()) {
        ui_.Track->setText(length_before_);
    }
    length_ms_ = read_length_(path);
    ui_.Track->setText(QString::fromStdString(FormatTrackLength(length_ms_)));
}

void TTrackPanel::RequestLength(const std::string& path, bool report) {
    // A walk down the tree passes over "…" labels: what stands before them is the last length
    // that came.
    if (ui_.Track->text() != LengthComing()) {
        length_before_ = ui_.Track->text();
    }
    ++length_request_;
    length_late_ = false;
    report_length_ = report;
    ui_.Track->setText(LengthComing());
    length_wait_.start();
    lengths_->Run([this, request = length_request_, path, read = read_length_] {
        std::int32_t duration_ms = 0;
        std::exception_ptr error;
        try {
            duration_ms = read(path);
        } catch (...) {
            error = std::current_exception();
        }
        return [this, request, duration_ms, error] { LengthRead(request, duration_ms, error); };
    });
}

void TTrackPanel::LengthRead(std::uint64_t request, std::int32_t duration_ms,
                             std::exception_ptr error) {
    if (request != length_request_) {
        return;  // another track is shown, or the player told the length first
    }
    length_wait_.stop();
    const bool late = std::exchange(length_late_, false);
    ++length_request_;
    if (!error) {
        // Also late: a share that woke up slowly has answered, and the length is worth more
        // than the out-of-reach line.
        length_ms_ = duration_ms;
        SetLength(QString::fromStdString(FormatTrackLength(duration_ms)));
        return;
    }
    if (late) {
        return;  // the out-of-reach line says it already; a box long after the click would not
    }
    SetLength(length_before_);
    if (report_length_) {
        TApplication::ReportException(error);
    }
}

void TTrackPanel::LengthLate() {
    length_late_ = true;
    // The read hangs; the next track's must not wait behind it.
    lengths_->WriteOffRunning();
    SetLength(OutOfReachLength());
}

void TTrackPanel::ForgetLength() {
    ++length_request_;
    length_wait_.stop();
    length_late_ = false;
    lengths_->Drop();
}

void TTrackPanel::SetLength(const QString& text) {
    ui_.Track->setText(text);
    values_.Describe();
}

void TTrackPanel::FollowState() {
    if (!track_ || track_.Unavailable() == out_of_reach_) {
        return;
    }
    const auto describe = qScopeGuard([this] { values_.Describe(); });
    out_of_reach_ = track_.Unavailable();
    if (out_of_reach_) {
        ForgetLength();
        ui_.Track->setText(OutOfReachLength());
        covers_->Forget();
        return;
    }
    const std::string path = track_.Path();
    covers_->Request(path);
    // Back after a refresh nobody pointed at this track: a length that cannot be read now
    // leaves the label empty rather than raising a box.
    ui_.Track->clear();
    RequestLength(path, false);
}

void TTrackPanel::TakePlayerLength(std::int64_t duration_ms) {
    // The frames' length is an estimate; the player's, once it has one, is what plays. A file
    // that is no MPEG stream, or was cut after its frame count was written, differs by more than
    // the rounding of whole seconds.
    constexpr std::int64_t kRoundingMs = 1000;
    if (duration_ms > 0 && !out_of_reach_ &&
        (open_late_ || std::abs(duration_ms - length_ms_) > kRoundingMs)) {
        open_late_ = false;
        length_ms_ = static_cast<std::int32_t>(
            std::min<std::int64_t>(duration_ms, std::numeric_limits<std::int32_t>::max()));
        ForgetLength();  // a read still under way would only tell the estimate
        SetLength(QString::fromStdString(FormatTrackLength(length_ms_)));
    }
}

}  // namespace mp3skelno

namespace mp3skelno {

void TTrackPanel::OpenStarted(const std::string& path) {
    opening_ = path;
    open_wait_.start();
}

void TTrackPanel::OpenEnded() {
    opening_.clear();
    open_wait_.stop();
}

}  // namespace mp3skelno
