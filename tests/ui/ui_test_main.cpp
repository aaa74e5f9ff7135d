// GoogleTest main for the window tests.
#include "ui_test_support.h"

int main(int argc, char** argv) {
    return mp3skelno::test::RunWindowTests(argc, argv);
}
