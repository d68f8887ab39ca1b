/*
 * Works out what a grid cell shows and holds at the moment it is asked for. cell_text and
 * cell_value set the order for content: what was written into the cell, then the bound value;
 * FlexValues reads its rows through the same two. For the other roles FlexModel::role asks the
 * written cell, the window's rule, the list look and the defaults in turn, and the first with an
 * answer ends the search. FlexModel::data adds the blanking of merged columns on top, for
 * DisplayRole only, so role and text still give a blanked cell's full text.
 */
#include "platform/gui/flexmodel.h"

#include "common/numbers.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPalette>

namespace platform {

namespace {

// A written text that reads as a number is aligned as one.
bool reads_as_number(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // "1,234.50" is tested as 1234.50; "12 pcs" fails.
    t.remove(QLatin1Char(','));
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

constexpr Qt::ItemFlags kDataFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled
                                     | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEditable;

} // namespace

QString cell_text(const FlexCell *written, const QVariant *bound, const ColumnText &column)
{
    // The test is for the role, not for a text in it: a cell written empty reads empty and does
    // not let the bound value through.
    if (written && written->roles.contains(Qt::DisplayRole))
        return written->roles.value(Qt::DisplayRole).toString();
    return bound ? FlexGrid::boundText(*bound, column) : QString();
}

QString FlexGrid::boundText(const QVariant &value, const ColumnText &column)
{
    if (value.isNull())
        return {};
    return column ? column(value) : displayText(value);
}

QVector<FlexGrid::ColumnText> FlexGrid::columnTexts() const
{
    return m_model->colText;
}

QVariant cell_value(const FlexCell *written, const QVariant *bound)
{
    if (written) {
        if (written->roles.contains(FlexGrid::ValueRole))
            return written->roles.value(FlexGrid::ValueRole);
        // A bound 5 overwritten with "n/a" gives no value here, so FlexValues::value falls back to
        // "n/a", not to the 5 underneath. A cell given only a colour passes on to its bound value.
        if (written->roles.contains(Qt::DisplayRole))
            return {};
    }
    if (bound && !bound->isNull())
        return *bound;
    return {};
}

QVariant FlexModel::role(int r, int c, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(r, c);
    case FlexGrid::ValueRole:
        return value(r, c);
    default:
        break;
    }
    if (const FlexCell *k = cell(r, c); k && k->roles.contains(role))
        return k->roles.value(role);
    // The rule is asked for tooltips, check states and other roles too, so it must return an
    // invalid value for those it does not handle.
    if (rule) {
        const QVariant v = rule(r, c, role);
        if (v.isValid())
            return v;
    }
    // With listLookLast at 0 only the heading row has the look; below 0 it is off.
    const bool lookColumn = listLookLast >= 0 && c == 1 && r >= 1 && r <= listLookLast;
    const bool lookHeading = listLookLast >= 0 && r == 0;
    switch (role) {
    case Qt::BackgroundRole:
        if (lookHeading)
            return QBrush(QColor(192, 192, 192));
        if (lookColumn)
            return QBrush(QColor(224, 224, 224));
        if (fixed(r, c))
            return m_grid->palette().brush(QPalette::Button);
        return {};
    case Qt::ForegroundRole:
        if (fixed(r, c))
            return m_grid->palette().brush(QPalette::ButtonText);
        return {};
    case Qt::FontRole:
        if (lookColumn) {
            QFont f = m_grid->font();
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (lookHeading)
            return int(Qt::AlignCenter);
        if (fixed(r, c))
            return {};
        {
            // The value decides before the text: a number stays right-aligned even when its
            // column's format shows it as words.
            const QVariant v = value(r, c);
            const bool number = v.isValid() ? common::is_number(v) || reads_as_number(v.toString())
                                            : reads_as_number(text(r, c));
            return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

QVariant FlexModel::data(const QModelIndex &index, int r) const
{
    if (!index.isValid() || !inside(index.row(), index.column()))
        return {};
    const int row = index.row(), col = index.column();
    // Row 1 is left out, as only the heading stands above it. With A, A, B in rows 1 to 3, row 2
    // is blank.
    if (r == Qt::DisplayRole && merged.contains(col) && row > m_grid->fixedRows()) {
        const QString here = text(row, col);
        if (!here.isEmpty() && here == text(row - 1, col))
            return QString();
        return here;
    }
    return role(row, col, r);
}

Qt::ItemFlags FlexModel::flagsOf(int r, int c) const
{
    // Written flags replace the defaults whole; they are not added to them.
    if (const FlexCell *k = cell(r, c); k && k->flags)
        return *k->flags;
    return fixed(r, c) ? Qt::ItemIsEnabled : kDataFlags;
}

const FlexCell *FlexValues::written(int row, int col) const
{
    if (m_written.empty())
        return nullptr;
    // Entries count from m_first: with m_first 10, row 12 is entry 2. The callers have checked the
    // range.
    const QHash<int, FlexCell> &cells = m_written[size_t(row - m_first)];
    const auto it = cells.constFind(col);
    return it == cells.cend() ? nullptr : &*it;
}

const QVariant *FlexValues::bound(int row, int col) const
{
    const QVariantList &bound = m_bound[size_t(row - m_first)];
    // Column 0 has no bound value, and column 3 is entry 2 of its row. A row shorter than the
    // others reads as empty past its end.
    if (col < 1 || col > m_boundCols || col > bound.size())
        return nullptr;
    return &bound.at(col - 1);
}

QString FlexValues::text(int row, int col) const
{
    if (row < m_first || col < 0 || row >= endRow() || col >= m_cols)
        return {};
    // A column past the end of m_colText gets an empty function, and so displayText.
    return cell_text(written(row, col), bound(row, col), m_colText.value(col));
}

// As valueMatrix: the value, else the text.
QVariant FlexValues::value(int row, int col) const
{
    if (row < m_first || col < 0 || row >= endRow() || col >= m_cols)
        return QString();
    const QVariant v = cell_value(written(row, col), bound(row, col));
    return v.isValid() ? v : QVariant(text(row, col));
}

} // namespace platform
