// A grid of text cells addressed by column and row, without header rows or columns, not
// editable. Tab leaves it for the next control; the arrow keys move within it.
#pragma once

#include <QTableWidget>

class StringGrid : public QTableWidget {
    Q_OBJECT

public:
    explicit StringGrid(QWidget* parent = nullptr);

    void SetSize(int columns, int rows);
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }
    void SetRowHeight(int row, int height) { setRowHeight(row, height); }
};
