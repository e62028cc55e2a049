// Runs the tests of window code inside the program's application object, headless unless told
// otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/Application.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    Application application(argc, argv);
    application.SetTitle("Tempolot");
    return RUN_ALL_TESTS();
}
