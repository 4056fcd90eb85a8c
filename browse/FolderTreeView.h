// The folder tree's view. A node is selected only by a press of the left
// button on its label or icon (or by the keyboard), as in the platform's
// tree control: a press on empty space keeps the selected node, and the
// right button or a press beside a label selects nothing. The expand
// buttons work as usual.
#pragma once

#include <QTreeView>

namespace quarvin {

class FolderTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit FolderTreeView(QWidget *parent = nullptr);

    // The node's icon and text, in viewport coordinates.
    QRect labelRect(const QModelIndex &index) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Whether the view may act on this press (select, expand).
    bool takesPress(const QMouseEvent *event) const;
    bool pressRefused_ = false;
};

}  // namespace quarvin
