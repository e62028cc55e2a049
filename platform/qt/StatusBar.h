// A status bar of text panels side by side, each with its width; the last one reaches to the
// right end of the bar whatever its width. Each panel is drawn sunken with its text left-aligned,
// or centred where asked.
#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class StatusBar : public QWidget {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    void SetPanelCount(int count);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    void SetPanelWidth(int panel, int width);
    void SetPanelCentred(int panel, bool centred);
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const { return panels_.at(panel).text; }
    // Where the panel lies on the bar, the last one stretched to the right end.
    QRect PanelRect(int panel) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        int width = 50;
        bool centred = false;
        QString text;
    };
    QVector<Panel> panels_;
};
