#include <gtest/gtest.h>

#include <QImage>

#include "app/ProgramIcon.h"

namespace {

TEST(ProgramIcon, HasEverySizeTheDesktopAsksForDrawnAtThatSize) {
    const QIcon icon = ProgramIcon();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        // Drawn, not blank: the corners are clear and the middle is not.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200) << size;
    }
}

}  // namespace
