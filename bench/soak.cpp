// Soak run: the whole program on offscreen windows for a long while, watching resident memory.
// It adds a library of 1,000 files (copies and hard links of the demo files under varied names
// and tags) through the add-music dialog, then selects 2,000 track nodes in turn in "При
// выделении" mode, so that each is shown and played (on a fakesink that keeps real time), seeks
// within it with the position slider's keys and moves the volume slider, and opens and closes the
// About box and the dialog along the way. It prints the resident set after
// the first 200 selections and at the end; the growth between them should stay within 5 %.
// Exit status 1 when it does not, or when an error box came up.
//
//   MP3SKELNO_SOAK_SELECTIONS  how many selections (default 2,000)
//   MP3SKELNO_BENCH_DIR        where the library is made (default: the temporary directory)
#include <malloc.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QRadioButton>
#include <QSlider>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus.h"
#include "tag_builder.h"
#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/application.h"
#include "ui/main_form.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kFirstSelections = 200;  // the baseline: caches and pools are warm by then
constexpr double kAllowedGrowthPercent = 5.0;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.good()) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album) {
    const mp3skelno::test::Bytes block =
        mp3skelno::test::Id3v1Block(title, artist, album, "2026", "soak", 1, 12);
    return std::string(block.begin(), block.end());
}

// The demo files' audio, each without an ID3v1 tag of its own.
std::vector<std::string> DemoAudio() {
    std::vector<std::string> audio;
    for (const char* name :
         {"01 Sine 440.mp3", "02 Kino.mp3", "03 Low rate.mp3", "04 Layer II.mp3"}) {
        std::string bytes = ReadFile(std::string(MP3SKELNO_DEMO_DIR) + "/" + name);
        if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) {
            bytes.resize(bytes.size() - 128);
        }
        audio.push_back(std::move(bytes));
    }
    return audio;
}

// 1,000 files in 20 performer folders: every other one a copy of a demo file with a tag of its
// own, the one after it a hard link to that copy under another name. Names carry spaces, '#',
// '%', Cyrillic and Windows-1251 bytes; tags Windows-1251 and Latin texts.
void MakeLibrary(const std::string& root) {
    static const char* const kArtists[] = {
        "Queen",     "\xCA\xE8\xED\xEE",      // "Кино" in Windows-1251
        "ABBA",      "\xC0\xEB\xE8\xF1\xE0",  // "Алиса"
        "Metallica", "Nautilus",
        "Aria",      "DDT",
        "Zemfira",   "Sting",
    };
    const std::vector<std::string> audio = DemoAudio();
    std::string previous;
    for (int i = 0; i < kFiles; ++i) {
        const int artist = i % 10;
        const std::string folder = root + "/artist " + std::to_string(i % 20);
        std::filesystem::create_directories(folder);
        std::string name = std::to_string(i);
        switch (i % 5) {
            case 0:
                name += " - track #" + std::to_string(i) + ".mp3";
                break;
            case 1:
                name += " 100% live.MP3";
                break;
            case 2:
                name += " Песня.mp3";
                break;
            case 3:
                name += " \xCF\xE5\xF1\xED\xFF.mp3";
                break;  // "Песня" in Windows-1251
            default:
                name += ".mp3";
                break;
        }
        const std::string path = folder + "/" + name;
        if (i % 2 == 1) {
            std::filesystem::create_hard_link(previous, path);
            continue;
        }
        const std::string title = "Song " + std::to_string(i);
        const std::string album = "Album " + std::to_string(i % 80);
        WriteFile(path, audio[static_cast<std::size_t>(i / 2) % audio.size()] +
                            Id3v1(title, kArtists[artist], album));
        previous = path;
    }
}

long ResidentKiB() {
    long pages_total = 0;
    long pages_resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages_total >> pages_resident;
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long HeapInUseKiB() {
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

std::vector<QPersistentModelIndex> TrackNodes(const QAbstractItemModel& model) {
    std::vector<QPersistentModelIndex> tracks;
    for (int root = 0; root < model.rowCount(); ++root) {
        const QModelIndex top = model.index(root, 0);
        for (int g = 0; g < model.rowCount(top); ++g) {
            const QModelIndex group = model.index(g, 0, top);
            for (int t = 0; t < model.rowCount(group); ++t) {
                tracks.emplace_back(model.index(t, 0, group));
            }
        }
    }
    return tracks;
}

int SelectionCount() {
    const char* value = std::getenv("MP3SKELNO_SOAK_SELECTIONS");
    return value != nullptr && *value != '\0' ? std::atoi(value) : 2000;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mp3skelno;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("MP3 Daduviz"));
    int error_boxes = 0;
    app.SetErrorBox([&error_boxes](const QString&, const QString& text) {
        ++error_boxes;
        std::fprintf(stderr, "soak: error box: %s\n", text.toUtf8().constData());
    });

    bench::ScratchDir scratch;
    MakeLibrary(scratch.path());

    TCollection collection;
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    TAddFileForm dialog(form.Collection(), &form);
    dialog.SetBeep([] {});
    TAboutBox about;
    form.SetAddFileForm(&dialog);
    form.SetAboutBox(&about);
    form.show();

    form.N3Click();
    dialog.SetCurrentDirectory(scratch.path());
    dialog.Button1Click();
    while (dialog.Busy()) {  // the search and the add run off the window's thread
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    dialog.Button2Click();
    while (dialog.Busy()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    dialog.close();
    QApplication::processEvents();

    auto* tv1 = form.findChild<QTreeView*>(QStringLiteral("TV1"));
    const std::vector<QPersistentModelIndex> tracks = TrackNodes(*tv1->model());
    std::printf("soak: %zu files found, %zu in the collection, %zu track nodes\n",
                dialog.FoundList().size(), form.Collection().Count(), tracks.size());
    if (tracks.empty()) {
        return 1;
    }
    form.findChild<QRadioButton*>(QStringLiteral("RadioButton2"))->click();
    auto* position = form.findChild<QSlider*>(QStringLiteral("PositionSlider"));
    auto* volume = form.findChild<QSlider*>(QStringLiteral("VolumeSlider"));
    int seeks = 0;

    const int selections = SelectionCount();
    long rss_baseline = 0;
    long heap_baseline = 0;
    int about_shown = 0;
    int dialog_shown = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < selections; ++i) {
        tv1->setCurrentIndex(tracks[static_cast<std::size_t>(i) % tracks.size()]);
        QApplication::processEvents();  // the player's reports, paints
        // As a listener does: a step forward, now and then back to the start, and the volume.
        position->triggerAction(i % 4 == 3 ? QAbstractSlider::SliderToMinimum
                                           : QAbstractSlider::SliderSingleStepAdd);
        ++seeks;
        volume->setValue((i * 37) % 101);
        QApplication::processEvents();
        if (i % 50 == 25) {
            form.N5Click();
            QApplication::processEvents();
            about.OKButtonClick();
            ++about_shown;
        }
        if (i % 100 == 75) {
            form.N3Click();
            QApplication::processEvents();
            dialog.close();
            ++dialog_shown;
        }
        if ((i + 1) % kFirstSelections == 0) {
            QApplication::processEvents();
            std::printf("soak: %5d selections: resident %ld KiB, heap in use %ld KiB\n", i + 1,
                        ResidentKiB(), HeapInUseKiB());
        }
        if (i + 1 == kFirstSelections) {
            rss_baseline = ResidentKiB();
            heap_baseline = HeapInUseKiB();
        }
    }
    QApplication::processEvents();
    const long rss_end = ResidentKiB();
    const long heap_end = HeapInUseKiB();
    const double growth = rss_baseline > 0 ? 100.0 * (rss_end - rss_baseline) / rss_baseline : 0;

    std::printf(
        "soak: %d selections played in %.1f s with %d seeks and as many volume changes; About "
        "box shown %d times, dialog %d times\n",
        selections, timer.elapsed() / 1000.0, seeks, about_shown, dialog_shown);
    std::printf("soak: resident after %d selections %ld KiB, at the end %ld KiB: %+.2f %%\n",
                kFirstSelections, rss_baseline, rss_end, growth);
    std::printf("soak: heap in use after %d selections %ld KiB, at the end %ld KiB\n",
                kFirstSelections, heap_baseline, heap_end);
    std::printf("soak: last track %s, %d error boxes\n",
                form.MediaPlayer1().GetMode() == TMediaPlayer::TMPModes::Playing ? "playing"
                                                                                 : "not playing",
                error_boxes);
    return growth <= kAllowedGrowthPercent && error_boxes == 0 ? 0 : 1;
}
