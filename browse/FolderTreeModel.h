// The folder tree: a lazy model whose nodes are the catalogue's folder records
// themselves (the root always has a node, whatever its kind). Nothing is
// built per node until a node is shown; a folder's node children are its
// folder children in their current order.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QSet>

#include <vector>

namespace quarvin {

class FileRecord;

class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject *parent = nullptr);

    // Shows the tree below `root` (null: no tree). The root node's text is
    // set separately (the list file's name).
    void setRoot(FileRecord *root);
    void setRootText(const QString &text);
    // The hint of a node whose folders lie too deep for the tree.
    void setDepthNote(const QString &text) { depthNote_ = text; }
    // Image list: 0 the top node, 1 a folder, 2 the selected image of a node
    // the user has opened.
    void setIcons(const QIcon &drive, const QIcon &folder, const QIcon &openFolder);
    // From now on the node shows image 2 while it is selected.
    void setOpenedImage(const FileRecord *node);
    bool hasOpenedImage(const FileRecord *node) const { return opened_.contains(node); }
    // The node's text: the root text for the top node, else the name.
    QString nodeText(const FileRecord *node) const;
    // The node's child nodes (folder children), in tree order.
    const std::vector<FileRecord *> &childNodes(const FileRecord *node) const { return folderChildren(node); }
    FileRecord *root() const { return root_; }

    // The tree goes no deeper than this many levels below its top node: the
    // tree view lays out expanded nodes recursively, and a chain of tens of
    // thousands of nested folders would overflow the stack. Folders below
    // are still listed; their nodes are not shown.
    static constexpr int kMaxDepth = 2000;
    // Whether the record has a node in the tree (it is the top node or a
    // folder no deeper than kMaxDepth).
    bool hasNode(const FileRecord *record) const;

    FileRecord *recordAt(const QModelIndex &index) const;
    QModelIndex indexOf(const FileRecord *record) const;
    // The node's image: 0 for the top-level node, 1 for the others.
    static int imageIndex(const QModelIndex &index) { return index.parent().isValid() ? 1 : 0; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const std::vector<FileRecord *> &folderChildren(const FileRecord *record) const;
    // Levels below the top node (counted up to kMaxDepth + 1).
    int depthOf(const FileRecord *record) const;

    FileRecord *root_ = nullptr;
    QString rootText_;
    QString depthNote_;
    QIcon drive_, folder_, driveOpened_, folderOpened_;
    QSet<const FileRecord *> opened_;
    mutable QHash<const FileRecord *, std::vector<FileRecord *>> folderChildren_;
};

}  // namespace quarvin
