/*
 * Each of the three row setters replaces the rows, the ".." flag, the search results and the
 * display path between beginResetModel and endResetModel, and empties the icon cache, so nothing
 * from the previous listing outlives a reset. Row numbers reach records through recordAtRow, which
 * shifts by one when row 0 is "..". data builds every cell, colour, font and icon on request from
 * the record: captions come from the search results while results are shown, other text from
 * cellText, and icons from the resolver using rowPath. Header texts live in headers_ and change
 * only through setHeaderData.
 */
#include "ReportModel.h"

#include "CodePage.h"
#include "Search.h"

#include <QColor>

namespace quarvin {

const QColor ReportModel::kNeededBackground(201, 249, 204);
const QColor ReportModel::kNotNeededBackground(219, 217, 213);

ReportModel::ReportModel(ShellServices &shell, QObject *parent) : QAbstractTableModel(parent), icons_(shell) {}

void ReportModel::showListing(RecordList records, bool hasParentRow, const QByteArray &displayPath)
{
    beginResetModel();
    rows_ = records;
    parentRow_ = hasParentRow;
    results_ = nullptr;
    displayPath_ = displayPath;
    icons_.reset();
    endResetModel();
}

void ReportModel::showResults(const SearchResults *results)
{
    beginResetModel();
    rows_ = RecordList(const_cast<std::vector<FileRecord *> &>(results->records));
    parentRow_ = false;
    results_ = results;
    displayPath_.clear();
    icons_.reset();
    endResetModel();
}

void ReportModel::clearRows()
{
    beginResetModel();
    rows_ = {};
    parentRow_ = false;
    results_ = nullptr;
    displayPath_.clear();
    icons_.reset();
    endResetModel();
}

FileRecord *ReportModel::recordAtRow(int row) const
{
    // The signed subtraction makes row 0 with a ".." row give -1 instead of wrapping round. For
    // example, with ".." row 3 maps to record 2; without it, row 3 maps to record 3.
    const qsizetype i = parentRow_ ? qsizetype(row) - 1 : row;
    return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)] : nullptr;
}

QByteArray ReportModel::captionBytes(int row) const
{
    if (parentRow_ && row == 0)
        return QByteArrayLiteral("..");
    const FileRecord *r = recordAtRow(row);
    if (!r)
        return {};
    // Result rows never have a ".." row, because showResults clears parentRow_, so the row number
    // is the result index.
    if (results_)
        return resultCaption(*results_, size_t(row));
    return r->name().toByteArray();
}

QByteArray ReportModel::rowPath(int row) const
{
    // A folder row's path is the display path plus its caption, so "C:\Docs\" and "a.txt" give
    // "C:\Docs\a.txt". A result row's path is built from the results, and an out-of-range row
    // gives empty bytes.
    if (results_)
        return size_t(row) < results_->records.size() ? resultPath(*results_, size_t(row)) : QByteArray();
    return displayPath_ + captionBytes(row);
}

void ReportModel::refreshRows()
{
    // With no rows, index(-1, ...) would be invalid, so nothing is emitted.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    // For example, 5 records with a ".." row give 6 rows.
    return parent.isValid() ? 0 : int(rows_.size()) + (parentRow_ ? 1 : 0);
}

int ReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool dotDot = parentRow_ && row == 0;
    const FileRecord *r = dotDot ? nullptr : recordAtRow(row);
    // Only the ".." row may lack a record; any other row without one is out of range and has no
    // data.
    if (!dotDot && !r)
        return {};

    switch (role) {
    case Qt::DisplayRole:
        if (dotDot)
            return column == ColName ? QStringLiteral("..") : QString();
        if (column == ColName)
            return results_ ? decodeCatalogueText(resultCaption(*results_, size_t(row))) : cellText(*r, ColName);
        return cellText(*r, column);
    case Qt::DecorationRole:
        if (column != ColName || dotDot)
            return {};
        // The ".." row and the cells outside the name column get no icon.
        return icons_.iconFor(*r, rowPath(row));
    case Qt::TextAlignmentRole: {
        const Qt::Alignment h = column == ColName ? Qt::AlignLeft : column == ColSize ? Qt::AlignRight : Qt::AlignHCenter;
        return int(h | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
        // The caption is red for damaged or struck-out entries. Other cells
        // take the palette's text colour (black in a light theme, light in a
        // dark one), except on the two light mark backgrounds, where the
        // text stays black to stay readable.
        if (column == ColName && r && (r->struckOut() != 0 || r->isDamaged()))
            return QColor(255, 0, 0);
        if (r && (r->mark() == MarkNeeded || r->mark() == MarkNotNeeded))
            return QColor(0, 0, 0);
        return {};
    case Qt::BackgroundRole:
        if (!r)
            return {};
        // The ".." row has no record, so it keeps the view's default background.
        if (r->mark() == MarkNeeded)
            return kNeededBackground;
        if (r->mark() == MarkNotNeeded)
            return kNotNeededBackground;
        return {};
    case Qt::FontRole:
        if (column == ColName && r && r->struckOut() != 0) {
            // The strike-out is added to the list's own font, so struck-out captions match the
            // font set through setBaseFont.
            QFont font = baseFont_;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return headers_[section];
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment h =
            section == ColName ? Qt::AlignLeft : section == ColSize ? Qt::AlignRight : Qt::AlignHCenter;
        return int(h | Qt::AlignVCenter);
    }
    return {};
}

bool ReportModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only the horizontal header within the column range is stored, under the display or edit
    // role; the signal lets the header view repaint that one section.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

}  // namespace quarvin
