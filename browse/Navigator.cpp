/*
 * Keeps the folder tree, the report listing and the Back and Forward histories in step as the user
 * moves between folders and search results. Every folder shown goes through listNames, which lists
 * by names below rootRecord, sets listedRecords (nullopt when the walk fails) and notes in
 * folderBeyondTree_ a folder with no tree node. Report rows map to listedRecords one row lower
 * when a ".." row leads. Leaving a folder pushes currentFolderNode on backHistory before it
 * changes; Back moves entries to forwardHistory, and a fresh move clears it.
 */
#include "Navigator.h"

#include "CodePage.h"
#include "FolderTreeModel.h"
#include "ReportModel.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTreeView>

namespace quarvin {

Navigator::Navigator(QTreeView *tree, FolderTreeModel *treeModel, QAbstractItemView *list, ReportModel *report,
                     QObject *parent)
    : QObject(parent), tree_(tree), treeModel_(treeModel), list_(list), report_(report)
{
    // A row that becomes selected while Forward has no history of its own
    // makes the Forward hint name where Forward would lead.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                // Otherwise the Forward hint names the top of forwardHistory, set by Back and
                // Forward, and a row change must not overwrite it.
                if (!selected.isEmpty() && forwardHistory.empty())
                    updateForwardHint();
            });
}

bool Navigator::hasParentRow() const
{
    return report_->hasParentRow();
}

QString Navigator::nodeText(const FileRecord *node) const
{
    return treeModel_->nodeText(node);
}

void Navigator::listNames(const QList<QByteArray> &names, const QByteArray &displayPath)
{
    // Cleared before the walk, so a name that matches no child leaves no listing and no stale
    // beyond-tree folder; the callback is then not called.
    listedRecords.reset();
    folderBeyondTree_ = nullptr;
    bool parentRow = false;
    const std::optional<RecordList> children = listFolderByNames(names, rootRecord, rootRecord, &parentRow);
    if (!children)
        return;
    report_->showListing(*children, parentRow, displayPath);
    listedRecords = children;
    // The walk is repeated to get the folder itself: with no node in the folder tree, its rows are
    // later opened by openRowBeyondTree.
    FileRecord *folder = walkNames(rootRecord, names);
    if (folder && !treeModel_->hasNode(folder))
        folderBeyondTree_ = folder;
    if (listedBeyondTree)
        listedBeyondTree(folderBeyondTree_ != nullptr);
}

void Navigator::openRowBeyondTree(int row)
{
    FileRecord *f = folderBeyondTree_;
    if (hasParentRow() && row == 0) {
        // The ".." row: the parent folder, and the row of the folder left.
        FileRecord *p = f->parent();
        if (!p)
            return;
        // Decoded before listNames replaces the listing, then sought from row 1 in the parent's
        // listing to select the folder just left; history changes only once the parent is a tree
        // node again.
        const QString left = decodeCatalogueText(f->name());
        const QList<QByteArray> names = namesBelowTop(p);
        listNames(names, displayPathOfNames(rootRecord->name(), names));
        restoreRow(left, 1, true, true);
        if (treeModel_->hasNode(p)) {
            recordFolderLeft();
            currentFolderNode = p;
            selectNode(p);
            clearForward();
        }
        return;
    }
    // Row numbers skip the ".." row: with it, row 3 is record 2.
    const int i = hasParentRow() ? row - 1 : row;
    if (i < 0 || size_t(i) >= listedRecords->size())
        return;
    FileRecord *e = (*listedRecords)[size_t(i)];
    if (e->kind() != 'D')
        return;
    const QList<QByteArray> names = namesBelowTop(e);
    listNames(names, displayPathOfNames(rootRecord->name(), names));
    selectRow(firstRealRow(), true);
}

void Navigator::relist(FileRecord *node)
{
    const QList<QByteArray> names = namesBelowTop(node);
    listNames(names, displayPathOfNames(rootRecord->name(), names));
}

// With no current folder, as after forgetTree, nothing is pushed and the hint stays.
void Navigator::recordFolderLeft()
{
    if (!currentFolderNode)
        return;
    backHistory.push_back(currentFolderNode);
    if (backButton)
        backButton->setToolTip(nodeText(currentFolderNode));
}

void Navigator::setBackHintToTop()
{
    if (backButton)
        backButton->setToolTip(backHistory.empty() ? backHint : nodeText(backHistory.back()));
}

void Navigator::clearForward()
{
    forwardHistory.clear();
    updateForwardHint();
}

// No selected row gives the general hint; the ".." row names the selected tree node's parent, or
// nothing without one; a folder row names that folder, a file row the general hint.
void Navigator::updateForwardHint()
{
    if (!forwardButton)
        return;
    const int row = selectedRow();
    if (row < 0) {
        forwardButton->setToolTip(forwardHint);
        return;
    }
    if (report_->captionBytes(row) == "..") {
        const FileRecord *s = selectedNode();
        forwardButton->setToolTip(s && s->parent() ? nodeText(s->parent()) : QString());
        return;
    }
    if (!listedRecords)
        return;
    const int i = report_->captionBytes(0) == ".." ? row - 1 : row;
    if (i < 0 || size_t(i) >= listedRecords->size())
        return;
    const FileRecord *r = (*listedRecords)[size_t(i)];
    forwardButton->setToolTip(r->kind() == 'D' ? decodeCatalogueText(r->name()) : forwardHint);
}

int Navigator::firstRealRow() const
{
    // A listing holding only the ".." row gives 0, so that row itself is selected.
    return report_->rowCount() > 1 && report_->captionBytes(0) == ".." ? 1 : 0;
}

void Navigator::selectRow(int row, bool focus)
{
    if (row < 0 || row >= report_->rowCount())
        return;
    const QModelIndex index = report_->index(row, 0);
    const auto flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    if (focus)
        list_->selectionModel()->setCurrentIndex(index, flags);
    else
        list_->selectionModel()->select(index, flags);
    list_->scrollTo(index);
}

FileRecord *Navigator::selectedNode() const
{
    const QModelIndexList selected = tree_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : treeModel_->recordAt(selected.first());
}

int Navigator::selectedRow() const
{
    // The lowest selected row wins: rows 5 and 2 give 2; none gives -1.
    int lowest = -1;
    for (const QModelIndex &i : list_->selectionModel()->selectedRows())
        if (lowest < 0 || i.row() < lowest)
            lowest = i.row();
    return lowest;
}

void Navigator::selectNode(FileRecord *node)
{
    const QModelIndex index = treeModel_->indexOf(node);
    if (!index.isValid())
        return;
    tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    tree_->scrollTo(index);
}

// Walks tree nodes only, taking the first child whose name matches byte for byte; no names return
// start, a name with no node returns null.
FileRecord *Navigator::findNodeByPath(FileRecord *start, const QList<QByteArray> &names) const
{
    FileRecord *node = start;
    for (const QByteArray &name : names) {
        FileRecord *next = nullptr;
        for (FileRecord *child : treeModel_->childNodes(node)) {
            if (child->name() == name) {
                next = child;
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

// Captions are decoded before comparing; fromRow 1 skips a ".." row. When none matches, the first
// real row is selected instead.
void Navigator::restoreRow(const QString &text, int fromRow, bool ignoreCase, bool focus)
{
    const int rows = report_->rowCount();
    for (int r = fromRow; r < rows; ++r) {
        const QString caption = decodeCatalogueText(report_->captionBytes(r));
        if (caption.compare(text, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0) {
            selectRow(r, focus);
            return;
        }
    }
    selectRow(firstRealRow(), focus);
}

void Navigator::spbtUpClick()
{
    // In search mode Up redisplays the results, reselects the result row last opened and points
    // listedRecords back at the results' records.
    if (searchResultsShown) {
        showSearchResults();
        if (openedResultRow >= 0 && openedResultRow < report_->rowCount())
            selectRow(openedResultRow, false);
        listedRecords = RecordList(results.records);
        return;
    }
    FileRecord *s = selectedNode();
    if (!s || !s->parent())
        return;
    FileRecord *p = s->parent();
    selectNode(p);
    // The child is collapsed and recorded as left before the parent is listed; restoreRow runs
    // last because it searches the new listing for the child's caption.
    tree_->collapse(treeModel_->indexOf(s));
    recordFolderLeft();
    currentFolderNode = p;
    relist(p);
    clearForward();
    restoreRow(nodeText(s), 1, true, false);
}

void Navigator::spbtBackClick()
{
    if (backHistory.empty() && !searchResultsShown)
        return;
    if (searchResultsShown) {
        spbtUpClick();
        return;
    }
    FileRecord *n = backHistory.back();
    // The folder left goes on forwardHistory, and the Back hint is reset only after the pop, so it
    // names the new top.
    forwardHistory.push_back(currentFolderNode);
    if (forwardButton)
        forwardButton->setToolTip(nodeText(currentFolderNode));
    backHistory.pop_back();
    setBackHintToTop();
    moveThroughHistory(n);
}

void Navigator::moveThroughHistory(FileRecord *n)
{
    selectNode(n);
    // Named before currentFolderNode changes, then sought from row 0 matching case: stepping back
    // from a child to its parent selects the child's row.
    const QString left = nodeText(currentFolderNode);
    currentFolderNode = n;
    relist(n);
    restoreRow(left, 0, false, false);
}

void Navigator::spbtForwardClick()
{
    if (forwardHistory.empty()) {
        // Forward goes where its hint says: the selected row's folder, or
        // the first folder below the selected node.
        if (selectedRow() >= 0)
            openSelectedRow();
        else
            openFirstChildNode();
        return;
    }
    if (searchResultsShown) {
        spbtUpClick();
        return;
    }
    FileRecord *n = forwardHistory.back();
    // Pushed on backHistory before moveThroughHistory changes currentFolderNode; the Forward hint
    // then names the next entry, or falls back to the selected row.
    recordFolderLeft();
    forwardHistory.pop_back();
    if (forwardHistory.empty())
        updateForwardHint();
    else if (forwardButton)
        forwardButton->setToolTip(nodeText(forwardHistory.back()));
    moveThroughHistory(n);
}

void Navigator::openFirstChildNode()
{
    FileRecord *s = selectedNode();
    if (!s || treeModel_->childNodes(s).empty())
        return;
    FileRecord *c = treeModel_->childNodes(s).front();
    selectNode(c);
    tree_->expand(treeModel_->indexOf(c));
    recordFolderLeft();
    currentFolderNode = c;
    relist(c);
    // The search results stay flagged only when the child could not be listed.
    if (listedRecords)
        searchResultsShown = false;
    selectRow(firstRealRow(), false);
}

void Navigator::openSelectedRow()
{
    FileRecord *s = selectedNode();
    const int row = selectedRow();
    if (!s || row < 0)
        return;
    // Tried in order: search results, no listing, a listing beyond the tree, then the ".." row or
    // a folder row; file rows open nothing.
    if (searchResultsShown) {
        openResultRow(row);
        return;
    }
    if (!listedRecords)
        return;
    if (folderBeyondTree_) {
        openRowBeyondTree(row);
        return;
    }
    if (hasParentRow() && row == 0) {
        goToParent(s);
    } else {
        const int i = hasParentRow() ? row - 1 : row;
        if (i >= 0 && size_t(i) < listedRecords->size()) {
            FileRecord *e = (*listedRecords)[size_t(i)];
            if (e->kind() == 'D')
                openFolderRow(s, e);
        }
    }
    if (FileRecord *selected = selectedNode())
        treeModel_->setOpenedImage(selected);
}

void Navigator::goToParent(FileRecord *s)
{
    FileRecord *p = s->parent();
    if (!p)
        return;
    // The parent is listed first so restoreRow can find the child's row in it; the child is
    // recorded as left before currentFolderNode moves.
    relist(p);
    restoreRow(nodeText(s), 1, true, true);
    recordFolderLeft();
    currentFolderNode = p;
    selectNode(p);
    tree_->collapse(treeModel_->indexOf(s));
    clearForward();
}

void Navigator::openFolderRow(FileRecord *s, FileRecord *e)
{
    QList<QByteArray> names = namesBelowTop(s);
    const QByteArray sDisplay = displayPathOfNames(rootRecord->name(), names);
    names.append(e->name().toByteArray());
    listNames(names, sDisplay + e->name().toByteArray() + '\\');
    selectRow(firstRealRow(), true);
    FileRecord *c = nullptr;
    for (FileRecord *child : treeModel_->childNodes(s)) {
        if (child->name() == e->name()) {
            c = child;
            break;
        }
    }
    // A row with no child node among s's tree children stays a beyond-tree listing, as set by
    // listNames, with history and tree untouched.
    if (!c)
        return;
    // Entering a folder from any listing, the root's included, records the
    // folder left, so Back returns to it.
    recordFolderLeft();
    currentFolderNode = c;
    tree_->expand(treeModel_->indexOf(c));
    selectNode(c);
    clearForward();
}

void Navigator::openResultRow(int row)
{
    // Kept even when the row is out of range; Up reselects it only when it exists.
    openedResultRow = row;
    if (!listedRecords || size_t(row) >= listedRecords->size())
        return;
    const FileRecord *e = (*listedRecords)[size_t(row)];
    if (e->kind() != 'D')
        return;
    // A result's caption is its path below searchBase joined by backslashes; its parts are the
    // names to list and to find in the tree. Rows index records directly, with no ".." offset.
    const QByteArray caption = report_->captionBytes(row);
    const QList<QByteArray> names = caption.split('\\');
    FileRecord *rootNode = treeModel_->root();
    if (FileRecord *t = findNodeByPath(rootNode, names))
        selectNode(t);
    listNames(names, searchBase + '\\' + caption + '\\');
    selectRow(firstRealRow(), false);
    searchResultsShown = false;
}

void Navigator::tvTreeOfFileClick()
{
    FileRecord *s = selectedNode();
    if (!s)
        return;
    treeModel_->setOpenedImage(s);
    if (searchResultsShown)
        return;
    QCoreApplication::processEvents();
    tree_->viewport()->repaint();
    list_->viewport()->repaint();
    QCoreApplication::processEvents();
}

void Navigator::tvTreeOfFileMouseUp(const QPoint &pos)
{
    FileRecord *n = treeModel_->recordAt(tree_->indexAt(pos));
    if (!n)
        return;
    // Outside search mode only a release on the selected node that is not already current lists
    // it; releasing again on the current folder does nothing.
    if (!searchResultsShown && (n != selectedNode() || n == currentFolderNode))
        return;
    // Pushed unless it already tops backHistory, so repeated moves stack no duplicates.
    if (backHistory.empty() || backHistory.back() != currentFolderNode)
        recordFolderLeft();
    if (searchResultsShown && n != selectedNode())
        selectNode(n);
    currentFolderNode = n;
    relist(n);
    // The results stay on screen only when the folder could not be listed.
    if (listedRecords)
        searchResultsShown = false;
    clearForward();
}

void Navigator::resetViewForOpen()
{
    FileRecord *s = selectedNode();
    if (!s)
        return;
    searchResultsShown = false;
    if (backHistory.empty() || backHistory.back() != currentFolderNode)
        recordFolderLeft();
    currentFolderNode = s;
    relist(s);
    selectNode(treeModel_->root());
    tree_->setFocus();
    clearForward();
}

void Navigator::resetHistoryAfterOpen()
{
    backHistory.clear();
    clearForward();
    if (backButton)
        backButton->setToolTip(backHint);
}

// Drops every record pointer Navigator keeps and empties the report; rootRecord must be set again
// before a listing.
void Navigator::forgetTree()
{
    folderBeyondTree_ = nullptr;
    backHistory.clear();
    forwardHistory.clear();
    currentFolderNode = nullptr;
    listedRecords.reset();
    rootRecord = nullptr;
    report_->clearRows();
}

void Navigator::runSearch()
{
    const QByteArray mask = searchWalkMask();
    SearchResults found;
    searchCatalogue(rootRecord, mask, found);
    takeSearchResults(std::move(found));
}

QByteArray Navigator::searchWalkMask()
{
    bool encodable = false;
    // Encoded before the star is removed, so the returned mask keeps it: "*abc" returns the
    // encoded "*abc" and leaves searchMask as "abc".
    const QByteArray mask = encodeCatalogueText(searchMask, &encodable);
    // The search drops the mask's first '*'; the kept text loses it too. A
    // mask with a character the code page lacks matches no name.
    const qsizetype star = searchMask.indexOf(QLatin1Char('*'));
    if (star >= 0)
        searchMask.remove(star, 1);
    return encodable ? mask : QByteArray();
}

void Navigator::takeSearchResults(SearchResults &&found)
{
    // Reset before the move because it may view the old results.records being replaced; afterwards
    // it views the new ones, owned by results.
    listedRecords.reset();
    results = std::move(found);
    listedRecords = RecordList(results.records);
    searchBase = results.base;
}

void Navigator::showSearchResults()
{
    // Search rows are no folder listing, so the beyond-tree folder is dropped; the report gets a
    // pointer to results.
    folderBeyondTree_ = nullptr;
    report_->showResults(&results);
}

}  // namespace quarvin
