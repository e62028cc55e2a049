// Anchors: a control keeps its distances to the edges of its parent that its anchors name while
// the parent is resized, growing where it is anchored to both opposite edges. The distances are
// taken afresh whenever code moves or resizes the control itself. A control docked at the bottom
// edge spans the parent's width there.
#pragma once

#include <QObject>

class QWidget;

class Anchors : public QObject {
public:
    enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

    // Anchors control to the edges in `edges` (a combination of Edge).
    static void Attach(QWidget* control, int edges);
    // Attaches every descendant of root that has the dynamic property "anchors" (edge names
    // "left", "top", "right", "bottom", separated by commas) or "dock" set to "bottom".
    static void AttachFromProperties(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Anchors(QWidget* control, int edges);
    void Measure();
    void Apply();

    QWidget* const control_;
    const int edges_;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    bool applying_ = false;
};
