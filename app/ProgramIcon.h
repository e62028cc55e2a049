// The program's own icon, drawn for it (desktop/icons), at every size the desktop asks for; the
// start-up sets it on every window.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
