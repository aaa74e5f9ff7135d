// GoogleTest main for the test programs without windows: the user's data and settings folders
// point into the program's own scratch directory first.
#include <gtest/gtest.h>

#include "test_home.h"

int main(int argc, char** argv) {
    const mp3skelno::test::TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
