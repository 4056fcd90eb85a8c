// Moving between the folders of a loaded catalogue: the Back and Forward
// histories, the folder shown, the Up/Back/Forward steps, opening report
// rows, clicks in the folder tree, the Forward hint, and the search results
// view. It works on the two views and their models and holds the navigation
// state; the main window owns it and calls it from its handlers.
#pragma once

#include "FileRecord.h"
#include "Listing.h"
#include "Search.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QPoint;
class QTreeView;
class QWidget;

namespace quarvin {

class FolderTreeModel;
class ReportModel;

class Navigator : public QObject {
    Q_OBJECT
public:
    Navigator(QTreeView *tree, FolderTreeModel *treeModel, QAbstractItemView *list, ReportModel *report,
              QObject *parent = nullptr);

    // The buttons whose hints name the destinations, and the hints' table
    // texts ("Назад", "Вперёд").
    QWidget *backButton = nullptr;
    QWidget *forwardButton = nullptr;
    QString backHint, forwardHint;
    // Told after each listing whether the folder listed lies deeper than
    // the tree shows (it has no node).
    std::function<void(bool deep)> listedBeyondTree;

    // Navigation state. Stack tops are the vectors' backs; nodes are the
    // folder records behind the tree's nodes.
    std::vector<FileRecord *> backHistory, forwardHistory;
    FileRecord *currentFolderNode = nullptr;
    std::optional<RecordList> listedRecords;
    bool searchResultsShown = false;
    int openedResultRow = 0;
    QByteArray searchBase;
    FileRecord *rootRecord = nullptr;
    SearchResults results;  // resultRecords, resultPaths
    QString searchMask;

    bool hasParentRow() const;

    // Lists the folder these names lead to below the root (the mask path's
    // components, each kept whole, so a name holding '*' lists its own
    // folder); when they lead nowhere, listedRecords becomes none and the
    // rows stay as they were.
    void listNames(const QList<QByteArray> &names, const QByteArray &displayPath);
    void relist(FileRecord *node);
    void recordFolderLeft();
    void clearForward();
    void updateForwardHint();
    int firstRealRow() const;
    // Selects `row` alone (and makes it the focused row when `focus`);
    // nothing when there is no such row.
    void selectRow(int row, bool focus);
    FileRecord *selectedNode() const;
    int selectedRow() const;  // the lowest selected row, or -1
    void selectNode(FileRecord *node);
    QString nodeText(const FileRecord *node) const;
    FileRecord *findNodeByPath(FileRecord *start, const QList<QByteArray> &names) const;

    void spbtUpClick();
    void spbtBackClick();
    void spbtForwardClick();
    void openSelectedRow();
    void tvTreeOfFileClick();
    void tvTreeOfFileMouseUp(const QPoint &pos);

    // Around opening a list file.
    void resetViewForOpen();
    void resetHistoryAfterOpen();
    // The tree is being cleared: forget every node.
    void forgetTree();

    // The search after the dialog took `searchMask`: the walk, the
    // folders-first exchange; then showSearchResults shows the rows.
    void runSearch();
    void showSearchResults();
    // The same search in steps, for a walk on a worker thread: the mask as
    // the walk takes it (the kept mask loses its first '*'), then the walk's
    // results taken in. The walk only reads the records, and the navigation
    // state is not touched until its results are taken.
    QByteArray searchWalkMask();
    void takeSearchResults(SearchResults &&found);

private:
    void setBackHintToTop();
    // Back and Forward's move to a node: select and list it, then select
    // the row of the folder left.
    void moveThroughHistory(FileRecord *n);
    void goToParent(FileRecord *s);
    void openFolderRow(FileRecord *s, FileRecord *e);
    void openResultRow(int row);
    void openFirstChildNode();
    void restoreRow(const QString &text, int fromRow, bool ignoreCase, bool focus);
    // Opening a row of a folder that has no node (deeper than the tree):
    // the listed folder itself stands for the tree's selection.
    void openRowBeyondTree(int row);
    // The folder listed last when it has no node in the tree, else null.
    FileRecord *folderBeyondTree_ = nullptr;

    QTreeView *tree_;
    FolderTreeModel *treeModel_;
    QAbstractItemView *list_;
    ReportModel *report_;
};

}  // namespace quarvin
