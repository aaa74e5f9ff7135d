#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "library/model/track_entry.h"
#include "play/play_control.h"
#include "ui/accessible_names.h"

namespace Ui {
class TMainForm;
}

namespace mp3skelno {

class TCoverLoader;
class TPanelReads;

// The main window's track information panel: the five texts, the path, the length and the
// album's cover of the track shown, and what a screen reader reads of them.
class TTrackPanel : public QObject {
  public:
    // How long a file plays, in milliseconds; throws as TAudioInfo::ReadFromFile.
    using TLengthRead = std::function<std::int32_t(const std::string& path)>;
    // A file whose length has not come by then is shown as out of reach.
    static constexpr int kLengthWaitMs = 2000;

    // `ui` is the window's, and outlives the panel.
    TTrackPanel(Ui::TMainForm& ui, QObject* parent);
    ~TTrackPanel() override;

    // Fills the panel from `track` in the fixed order: the five texts, the path, the length. The
    // length is read off the window's thread: "…" until it comes. When it cannot be read, the
    // length label goes back to what it said before and the error box says why. Shown for
    // playing or handed in, the length is read at once, and a failure throws EFOpenError with the
    // length label as it was. A track out of reach is not opened: the length says it is out of
    // reach.
    void Show(const TTrackEntry& track, TShowFor purpose = TShowFor::Browsing);
    // The track shown; no track before the first.
    const TTrackEntry& Track() const { return track_; }
    // The shown track went out of reach or came back: the length label follows.
    void FollowState();
    // The player's length of the shown track, once it has one.
    void TakePlayerLength(std::int64_t duration_ms);
    // The player began opening `path`, and has ended its open: one of the shown file that takes
    // longer than kLengthWaitMs shows it out of reach until the player's length comes.
    void OpenStarted(const std::string& path);
    void OpenEnded();
    // Reads lengths with `read` from now on; for tests, which slow it down.
    void SetLengthRead(TLengthRead read) { read_length_ = std::move(read); }
    // No length read runs or waits; for tests.
    bool LengthIdle() const;

  private:
    // Asks for the shown track's length; `report` sends a failure to the error box.
    void RequestLength(const std::string& path, bool report);
    void LengthRead(std::uint64_t request, std::int32_t duration_ms, std::exception_ptr error);
    void LengthLate();
    // An answer still to come is not wanted.
    void ForgetLength();
    void SetLength(const QString& text);

    Ui::TMainForm& ui_;
    TCoverLoader* covers_ = nullptr;  // a QObject child
    TTrackEntry track_;               // shares its state with the collection's entry
    bool out_of_reach_ = false;       // what the length label says of it
    std::int32_t length_ms_ = 0;      // what the length label says, in milliseconds
    TPanelValues values_;
    TLengthRead read_length_;
    std::unique_ptr<TPanelReads> lengths_;
    std::uint64_t length_request_ = 0;  // the newest; an answer to an older one is dropped
    bool length_late_ = false;          // the newest did not come in time
    bool report_length_ = false;        // the newest's failure goes to the error box
    QString length_before_;             // the label's text before the newest, for a failure
    QTimer length_wait_;
    std::string opening_;     // the file the player opens now
    bool open_late_ = false;  // the length label says the shown file's open did not answer
    QTimer open_wait_;
};

}  // namespace mp3skelno
