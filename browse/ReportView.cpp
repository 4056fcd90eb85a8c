#include "ReportView.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace quarvin {

namespace {

// Cells with grid lines on their right and bottom edges; the model's
// colours and fonts are drawn as given. Every row is at least as high as a
// row icon, so a listing whose first row ("..") has no icon (the view takes
// all row heights from the first row) does not cut the icons of the others.
// The focus frame is the view's, round the whole row, so no cell draws one.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), view_->iconSize().height() + 2));
        return size;
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell(option);
        cell.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, cell, index);
        painter->save();
        // A light grey on a light base; in a dark theme the same mix of
        // text into base.
        const QColor base = option.palette.color(QPalette::Base);
        const QColor text = option.palette.color(QPalette::Text);
        auto mix = [](int b, int t) { return (b * 85 + t * 15) / 100; };
        painter->setPen(base.lightness() > 128 ? QColor(0xd8, 0xd8, 0xd8)
                                               : QColor(mix(base.red(), text.red()), mix(base.green(), text.green()),
                                                        mix(base.blue(), text.blue())));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }

private:
    QAbstractItemView *view_;
};

}  // namespace

ReportView::ReportView(QWidget *parent) : QTableView(parent)
{
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    QHeaderView *columns = horizontalHeader();
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new GridDelegate(this));
}

QRect ReportView::rowRect(int row) const
{
    return QRect(-horizontalHeader()->offset(), rowViewportPosition(row), horizontalHeader()->length(),
                 rowHeight(row));
}

void ReportView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !(hasFocus() || viewport()->hasFocus()) || isRowHidden(current.row()))
        return;
    QStyleOptionViewItem view;
    initViewItemOption(&view);
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(view);
    frame.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    frame.backgroundColor =
        palette().color(group, selectionModel()->isSelected(current) ? QPalette::Highlight : QPalette::Window);
    frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(), rowRect(current.row()));
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

void ReportView::updateRow(const QModelIndex &index)
{
    if (index.isValid())
        viewport()->update(rowRect(index.row()));
}

void ReportView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    updateRow(currentIndex());
}

void ReportView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    updateRow(currentIndex());
}

void ReportView::updateRowHeight()
{
    if (!model() || model()->rowCount(rootIndex()) == 0 || model()->columnCount(rootIndex()) == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 0;
    for (int c = 0; c < model()->columnCount(rootIndex()); ++c) {
        if (isColumnHidden(c))
            continue;
        const QModelIndex index = model()->index(0, c, rootIndex());
        height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
    }
    // Setting the size walks every row's section, so only a change is set.
    if (height > 0 && height != verticalHeader()->defaultSectionSize())
        verticalHeader()->setDefaultSectionSize(height);
}

void ReportView::reset()
{
    QTableView::reset();
    updateRowHeight();
}

void ReportView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateRowHeight();
}

QModelIndex ReportView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    switch (cursorAction) {
    case MoveLeft:
    case MoveRight: {
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(bar->value() + (cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        return current;
    }
    case MoveHome:
    case MoveEnd: {
        // The first or last row, in the column the current cell is in.
        const QModelIndex edge = QTableView::moveCursor(cursorAction, modifiers | Qt::ControlModifier);
        return edge.isValid() ? edge.siblingAtColumn(current.isValid() ? current.column() : 0) : edge;
    }
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

void ReportView::keyboardSearch(const QString &search)
{
    // Typing finds captions, whichever cell was clicked: the search starts
    // from the current row's first cell, moved to without scrolling.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0) {
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    }
    QTableView::keyboardSearch(search);
}

void ReportView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The focus frame spans the row, beyond the cells the base repaints.
    updateRow(previous);
    updateRow(current);
}

}  // namespace quarvin
