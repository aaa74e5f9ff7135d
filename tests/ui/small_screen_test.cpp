// The windows on a small screen: 1280×800 at QT_SCALE_FACTOR=2, 640×400 to Qt, a netbook's or
// a large font's. A program of its own: the offscreen platform's screen and the scale factor are
// read once, when the application starts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <fstream>
#include <string>

#include "scratch_dir.h"
#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

const QSize kScreen(640, 400);  // 1280×800 device pixels, scaled by 2

// Whether `child` lies whole inside the part of `window` the screen shows.
bool Visible(const QWidget& window, const QWidget& child, const QRect& screen) {
    const QRect on_screen(child.mapToGlobal(QPoint(0, 0)), child.size());
    return child.isVisible() && screen.contains(on_screen) &&
           window.frameGeometry().contains(on_screen);
}

TEST(SmallScreen, TheWindowsOpenWithinTheScreenWithEveryControlInSight) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), kScreen);

    TCollection collection;
    TMediaPlayer player("fakesink sync=true");
    TMainForm main_form(collection, player);
    TAddFileForm add_file_form(collection);
    TAboutBox about_box;
    // As main sets them up, and as a window left on a larger screen comes back.
    main_form.setGeometry(197, 220, 1486, 808);
    for (QWidget* window :
         std::initializer_list<QWidget*>{&main_form, &add_file_form, &about_box}) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << window->metaObject()->className() << " at " << window->frameGeometry().x() << ","
            << window->frameGeometry().y() << " " << window->frameGeometry().width() << "×"
            << window->frameGeometry().height();
    }

    // A track whose texts are far wider than the panel: they are cut, the window stays.
    const QSize before = main_form.size();
    const test::ScratchDir dir;
    const std::string long_name(120, 'x');
    const std::string path = dir / (long_name + ".mp3");
    test::WriteTaggedFile(path, {std::string(30, 'W'), std::string(30, 'W'), std::string(30, 'W'),
                                 "1999", std::string(28, 'W')});
    main_form.ShowFile(path);
    QTest::qWait(50);
    EXPECT_EQ(main_form.size(), before);
    for (const char* name : {"BitBtn1", "Pause", "Stop", "PreviousTrack", "NextTrack",
                             "PositionSlider", "PositionText", "VolumeLabel", "VolumeSlider",
                             "RadioButton1", "RadioButton2", "PlayOn", "Title", "FileName"}) {
        const auto* child = main_form.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(child, nullptr) << name;
        EXPECT_TRUE(Visible(main_form, *child, screen)) << name << " is cut off";
        if (const auto* button = qobject_cast<const QPushButton*>(child)) {
            EXPECT_GT(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << name << ": its text is cut";
        }
    }
    for (const char* name : {"Button1", "Button2", "DriveComboBox1", "DirectoryListBox1"}) {
        const auto* child = add_file_form.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(child, nullptr) << name;
        EXPECT_TRUE(Visible(add_file_form, *child, screen)) << name << " is cut off";
    }
}

}  // namespace
}  // namespace mp3skelno

int main(int argc, char** argv) {
    // The screen as the offscreen platform reads it from a file of the run's own.
    const mp3skelno::test::ScratchDir dir;
    const std::string config = dir / "screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280,)"
                          << R"( "height": 800, "logicalDpi": 96}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    return mp3skelno::test::RunWindowTests(argc, argv);
}
