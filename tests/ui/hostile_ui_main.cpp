// GoogleTest main for the window tests fed hostile files: GStreamer's messages untranslated, since
// the tests compare them.
#include <stdlib.h>

#include "ui_test_support.h"

int main(int argc, char** argv) {
    setenv("LC_ALL", "C", 1);
    unsetenv("LANGUAGE");
    return mp3skelno::test::RunWindowTests(argc, argv);
}
