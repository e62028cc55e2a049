// A plain area that a painter draws on: each paint event gives the handler a Canvas whose brush
// is the box's colour (that of its parent). PaintNow() paints at once, not on a later event.
#pragma once

#include <QWidget>
#include <functional>

class Canvas;

class PaintBox : public QWidget {
    Q_OBJECT

public:
    explicit PaintBox(QWidget* parent = nullptr);

    void OnPaint(std::function<void(Canvas&)> painter) { painter_ = std::move(painter); }
    void PaintNow() { repaint(); }
    QColor Colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(Canvas&)> painter_;
};
