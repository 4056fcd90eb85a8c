// The report list: the rows of one folder listing (with the ".." row when
// the folder is not the root) or of the search results. The model holds
// only a view of the record list behind the rows; every cell, colour, font
// and icon is computed when a row is painted.
#pragma once

#include "FileRecord.h"
#include "Listing.h"
#include "RowIcons.h"

#include <QAbstractTableModel>
#include <QFont>

namespace quarvin {

struct SearchResults;

class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportModel(ShellServices &shell, QObject *parent = nullptr);

    // Rows for a folder listing. `displayPath` (ending with a backslash)
    // makes each row's path for the icon lookup.
    void showListing(RecordList records, bool hasParentRow, const QByteArray &displayPath);
    // Rows for search results (kept alive by the caller while shown).
    void showResults(const SearchResults *results);
    void clearRows();

    // The records behind the rows, without the ".." row.
    RecordList currentListing() const { return rows_; }
    bool hasParentRow() const { return parentRow_; }
    bool showsResults() const { return results_ != nullptr; }
    // Row r's record: record r - 1 when row 0 is "..", else record r; null
    // for the ".." row and rows out of range.
    FileRecord *recordAtRow(int row) const;
    // The caption (column 0) as catalogue bytes.
    QByteArray captionBytes(int row) const;
    // The catalogue path of a row's entry (for its icon).
    QByteArray rowPath(int row) const;
    // Repaints every row after records changed (marks, comments).
    void refreshRows();
    // The list's own font, which struck-out captions extend.
    void setBaseFont(const QFont &font) { baseFont_ = font; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    static const QColor kNeededBackground;
    static const QColor kNotNeededBackground;

private:
    RecordList rows_;
    bool parentRow_ = false;
    const SearchResults *results_ = nullptr;
    QByteArray displayPath_;
    QString headers_[ColumnCount];
    QFont baseFont_;
    mutable RowIconResolver icons_;
};

}  // namespace quarvin
