/*
 * Filters mouse events before QTreeView sees them. takesPress judges each press or double-click by
 * the hit position and the button. A refused press sets pressRefused_, so the moves and the
 * release that follow are swallowed too. labelRect gives the hit area: the row's visual rectangle
 * cut to the delegate's width.
 */
#include "FolderTreeView.h"

#include <QMouseEvent>

namespace quarvin {

FolderTreeView::FolderTreeView(QWidget *parent) : QTreeView(parent) {}

QRect FolderTreeView::labelRect(const QModelIndex &index) const
{
    QRect rect = visualRect(index);
    if (!index.isValid())
        return rect;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    // The delegate's size hint covers the icon and text, so the rectangle ends where the label
    // ends instead of at the viewport edge.
    const int width = itemDelegateForIndex(index)->sizeHint(option, index).width();
    rect.setWidth(std::min(rect.width(), width));
    return rect;
}

bool FolderTreeView::takesPress(const QMouseEvent *event) const
{
    // Empty space below the last node gives no index and is refused, so the current selection
    // stays.
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    // Left of the label: the expand button and the indentation.
    if (pos.x() < visualRect(index).left())
        return event->button() == Qt::LeftButton;
    return event->button() == Qt::LeftButton && labelRect(index).contains(pos);
}

void FolderTreeView::mousePressEvent(QMouseEvent *event)
{
    pressRefused_ = !takesPress(event);
    if (pressRefused_) {
        // The tree still takes keyboard focus, but the base class never sees the press, so the
        // selection does not change.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void FolderTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag that began off a label selects nothing either.
    if (pressRefused_ && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    // Clearing the flag here ends the refused gesture, so the next press is judged afresh.
    if (pressRefused_) {
        pressRefused_ = false;
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void FolderTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click gets the same test, so off a label it neither expands nor selects; unlike a
    // press, it does not take focus.
    pressRefused_ = !takesPress(event);
    if (pressRefused_) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

}  // namespace quarvin
