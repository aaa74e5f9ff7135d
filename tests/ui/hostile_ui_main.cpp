// GoogleTest main for the window tests fed hostile files: one application object on the offscreen
// platform, GStreamer's messages untranslated (the tests compare them), and an error box that
// fails the test unless a test records it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QtGlobal>

#include "ui/application.h"
#include "ui_test_support.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    setenv("LC_ALL", "C", 1);
    unsetenv("LANGUAGE");
    ::testing::InitGoogleTest(&argc, argv);
    mp3skelno::TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("MP3 Daduviz"));
    app.SetErrorBox(mp3skelno::test::FailOnErrorBox);
    return RUN_ALL_TESTS();
}
