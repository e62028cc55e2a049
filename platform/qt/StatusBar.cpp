/*
 * Keeps the panels in a vector and draws them from left to right. The setters store a value and
 * call update(), which schedules a repaint; paintEvent then asks PanelRect for each place.
 * SetPanelCount has to come first, since the other setters index the vector without growing it.
 */
#include "platform/qt/StatusBar.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void StatusBar::SetPanelCount(int count) {
    panels_.resize(count);
    update();
}

void StatusBar::SetPanelWidth(int panel, int width) {
    panels_[panel].width = width;
    update();
}

void StatusBar::SetPanelCentred(int panel, bool centred) {
    panels_[panel].centred = centred;
    update();
}

void StatusBar::SetPanelText(int panel, const QString& text) {
    panels_[panel].text = text;
    update();
}

QRect StatusBar::PanelRect(int panel) const {
    int left = 0;
    for (int i = 0; i < panel; ++i) left += panels_[i].width;
    // Widths 100, 50 and 50 on a bar of 300 put the last panel at 150 with a width of 150.
    const int width = panel == PanelCount() - 1 ? this->width() - left : panels_[panel].width;
    return QRect(left, 0, std::max(width, 0), height());
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    for (int i = 0; i < PanelCount(); ++i) {
        // Leaves a gap of 2 pixels above and to the right; a panel at most 2 wide has nothing left
        // to draw.
        const QRect box = PanelRect(i).adjusted(0, 2, -2, 0);
        if (box.width() <= 0) continue;
        qDrawShadePanel(&painter, box, palette(), true, 1);
        painter.setPen(palette().color(QPalette::WindowText));
        const int alignment =
            (panels_[i].centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(box.adjusted(3, 0, -2, 0), alignment, panels_[i].text);
    }
}
