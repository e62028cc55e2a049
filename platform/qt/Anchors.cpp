/*
 * Holds a control at its measured margins by filtering the events of the control and of its
 * parent. A resize of the parent leads to Apply, which computes a new geometry from the stored
 * margins. A move or resize of the control leads to Measure, which replaces those margins, unless
 * applying_ shows that Apply itself caused it.
 */
#include "platform/qt/Anchors.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

// The control is the new object's QObject parent and deletes it, so no pointer is kept.
void Anchors::Attach(QWidget* control, int edges) { new Anchors(control, edges); }

void Anchors::AttachFromProperties(QWidget* root) {
    for (QWidget* control : root->findChildren<QWidget*>()) {
        if (control->property("dock").toString() == "bottom") {
            const QWidget* parent = control->parentWidget();
            // Placed before attaching, because the constructor measures the margins from the
            // geometry it finds.
            control->setGeometry(0, parent->height() - control->height(), parent->width(),
                                 control->height());
            Attach(control, kLeft | kRight | kBottom);
            continue;
        }
        const QString names = control->property("anchors").toString();
        if (names.isEmpty()) continue;
        int edges = 0;
        for (const QString& name : names.split(',', Qt::SkipEmptyParts)) {
            const QString edge = name.trimmed();
            if (edge == "left")
                edges |= kLeft;
            else if (edge == "top")
                edges |= kTop;
            else if (edge == "right")
                edges |= kRight;
            else if (edge == "bottom")
                edges |= kBottom;
        }
        Attach(control, edges);
    }
}

Anchors::Anchors(QWidget* control, int edges) : QObject(control), control_(control), edges_(edges) {
    Measure();
    control->installEventFilter(this);
    control->parentWidget()->installEventFilter(this);
}

void Anchors::Measure() {
    const QWidget* parent = control_->parentWidget();
    const QRect box = control_->geometry();
    left_ = box.x();
    top_ = box.y();
    right_ = parent->width() - (box.x() + box.width());
    bottom_ = parent->height() - (box.y() + box.height());
}

void Anchors::Apply() {
    const QWidget* parent = control_->parentWidget();
    QRect box = control_->geometry();
    // With left_ 10 and right_ 20, a parent widened to 300 gives a width of 270; anchored right
    // only, the box keeps its width and moves.
    if ((edges_ & kLeft) && (edges_ & kRight))
        box.setWidth(parent->width() - left_ - right_);
    else if (edges_ & kRight)
        box.moveLeft(parent->width() - right_ - box.width());
    if ((edges_ & kTop) && (edges_ & kBottom))
        box.setHeight(parent->height() - top_ - bottom_);
    else if (edges_ & kBottom)
        box.moveTop(parent->height() - bottom_ - box.height());
    // setGeometry can deliver move and resize events before it returns. Without the flag, a
    // control held at its minimum size would have its margins overwritten by the distorted ones.
    applying_ = true;
    control_->setGeometry(box);
    applying_ = false;
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    const bool geometry = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (geometry && watched == control_->parentWidget() && event->type() == QEvent::Resize)
        Apply();
    else if (geometry && watched == control_ && !applying_)
        Measure();
    return false;
}
