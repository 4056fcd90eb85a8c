// The report list's view: one row per entry, the columns under a header,
// whole rows selected, as a report-style list control behaves. It is a
// table underneath rather than a tree, because a tree view lays out an item
// of its own for every row each time the rows change, and on a folder of
// hundreds of thousands of entries that layout (tens of megabytes of fresh
// memory) is what keeps the window from answering. A table keeps only the
// header's section sizes, and with one fixed row height it never asks the
// model about rows it does not paint.
//
// Each cell has grid lines on its right and bottom edges, and the focus
// frame goes round the whole current row, as in a list that selects whole
// rows.
//
// The keys behave as in a list: Home and End go to the first and last row,
// Left and Right scroll sideways, Tab leaves the list, and typing finds a
// row by its caption whichever cell was clicked.
#pragma once

#include <QTableView>

namespace quarvin {

class ReportView : public QTableView {
    Q_OBJECT
public:
    explicit ReportView(QWidget *parent = nullptr);

    // The column header (the horizontal one; the row header is hidden).
    QHeaderView *header() const { return horizontalHeader(); }
    // Sets every row's height to what the first row's cells need, as a
    // list whose rows all have one height measures it.
    void updateRowHeight();
    void keyboardSearch(const QString &search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

protected slots:
    void reset() override;

private:
    // The whole row's rectangle in the viewport.
    QRect rowRect(int row) const;
    // Repaints the whole row of `index`, if any (the focus frame spans it).
    void updateRow(const QModelIndex &index);
};

}  // namespace quarvin
