/*
 * Gives the painter a fresh Canvas for each paint event and runs it through RunHandler.
 */
#include "platform/qt/PaintBox.h"

#include "platform/qt/Canvas.h"
#include "platform/qt/ErrorBox.h"

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Qt does not erase the box before painting, so the painter has to cover all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor PaintBox::Colour() const {
    return (parentWidget() ? parentWidget() : this)->palette().color(QPalette::Window);
}

void PaintBox::paintEvent(QPaintEvent*) {
    if (!painter_) return;
    Canvas canvas(*this, width(), height(), Colour(), font());
    RunHandler([&] { painter_(canvas); });
}
