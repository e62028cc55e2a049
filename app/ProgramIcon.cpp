#include "app/ProgramIcon.h"

// The resource lives in a static library, so it is registered by hand.
static void InitIconResource() { Q_INIT_RESOURCE(icons); }

QIcon ProgramIcon() {
    InitIconResource();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/org.tempolot.Tempolot-%1.png").arg(size), QSize(size, size));
    return icon;
}
