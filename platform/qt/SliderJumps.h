// A slider that goes where it is clicked: a left click on its groove puts the handle there at
// once (and a drag may go on from it), instead of paging toward the click as most styles do.
// What a move means is the caller's.
#pragma once

#include <QSlider>

void JumpWhereClicked(QSlider& slider);
