// The colours and fonts that the windows' layouts name, mapped onto what this system has.
#pragma once

#include <QColor>
#include <QFont>

// The system colour of button faces and dialog backgrounds.
QColor ButtonFaceColor();

// A layout's font, given as family and height in the layouts' convention: a negative height is
// the character height in pixels. "MS Sans Serif" becomes the installed sans-serif look-alike.
QFont LayoutFont(const QString& family, int height);
