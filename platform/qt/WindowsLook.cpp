/*
 * Fixed look values for the layouts: one constant colour, and fonts sized in pixels whichever sign
 * the height has.
 */
#include "platform/qt/WindowsLook.h"

#include <cstdlib>

QColor ButtonFaceColor() { return QColor(240, 240, 240); }

QFont LayoutFont(const QString& family, int height) {
    QFont font(family == "MS Sans Serif" ? QStringLiteral("Liberation Sans") : family);
    font.setStyleHint(QFont::SansSerif);
    // -11 gives 11 pixels, 16 gives 12.
    if (height < 0)
        font.setPixelSize(-height);
    else
        font.setPixelSize(height * 3 / 4);  // a positive height includes the internal leading
    return font;
}
