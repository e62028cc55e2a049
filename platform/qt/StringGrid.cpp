/*
 * Reduces a table widget to a read-only grid of strings without headers, addressed by column
 * first. Items are created when a cell is first set; until then the cell reads as empty.
 */
#include "platform/qt/StringGrid.h"

#include <QHeaderView>

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Hidden headers still govern row and column sizes, so the minimum must be lowered for small
    // cells.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
}

void StringGrid::SetSize(int columns, int rows) {
    setColumnCount(columns);
    setRowCount(rows);
}

QString StringGrid::Cell(int column, int row) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void StringGrid::SetCell(int column, int row, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        // The table takes ownership of the item.
        setItem(row, column, cell);
    }
    cell->setText(text);
}
