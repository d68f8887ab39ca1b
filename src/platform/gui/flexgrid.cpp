#include "platform/gui/flexgrid.h"

#include <QHeaderView>
#include <QPalette>

#include <cmath>

namespace platform {

namespace {

// A typed-in or edited text replaces the value the cell was bound with.
class FlexItem : public QTableWidgetItem {
public:
    QTableWidgetItem *clone() const override { return new FlexItem(*this); }
    void setData(int role, const QVariant &v) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            QTableWidgetItem::setData(FlexGrid::ValueRole, QVariant());
        QTableWidgetItem::setData(role, v);
    }
};

} // namespace

FlexGrid::FlexGrid(QWidget *parent) : QTableWidget(parent)
{
    // Row 0 and column 0 are cells of the matrix, so Qt's own headers go.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setItemPrototype(new FlexItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRows(2);
    setCols(2);
}

void FlexGrid::setRows(int n)
{
    setRowCount(std::max(n, 0));
    styleFixedCells();
}

void FlexGrid::setCols(int n)
{
    n = std::max(n, 0);
    setColumnCount(n);
    m_twips.resize(n, -1);
    styleFixedCells();
}

QTableWidgetItem *FlexGrid::cell(int row, int col)
{
    QTableWidgetItem *it = item(row, col);
    if (!it) {
        it = new FlexItem;
        if (isFixed(row, col)) {
            it->setFlags(Qt::ItemIsEnabled);
            it->setBackground(palette().brush(QPalette::Button));
            it->setForeground(palette().brush(QPalette::ButtonText));
        }
        setItem(row, col, it);
    }
    return it;
}

void FlexGrid::styleFixedCells()
{
    for (int c = 0; c < cols(); ++c)
        if (rows() > 0)
            cell(0, c);
    for (int r = 0; r < rows(); ++r)
        if (cols() > 0)
            cell(r, 0);
}

QString FlexGrid::textMatrix(int row, int col) const
{
    const QTableWidgetItem *it = item(row, col);
    return it ? it->text() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (row < 0 || col < 0 || row >= rows() || col >= cols())
        return;
    cell(row, col)->setText(text);
}

QVariant FlexGrid::valueMatrix(int row, int col) const
{
    const QTableWidgetItem *it = item(row, col);
    if (!it)
        return QString();
    const QVariant v = it->data(ValueRole);
    return v.isValid() ? v : QVariant(it->text());
}

void FlexGrid::setColWidthTwips(int col, int twips)
{
    if (col < 0 || col >= cols())
        return;
    twips = std::max(twips, 0);
    m_twips[col] = twips;
    setColumnWidth(col, int(std::lround(twips / 15.0)));
}

int FlexGrid::colWidthTwips(int col) const
{
    if (col < 0 || col >= cols())
        return 0;
    const int px = columnWidth(col);
    const int twips = m_twips.value(col, -1);
    // A width changed on screen since it was set wins.
    if (twips >= 0 && int(std::lround(twips / 15.0)) == px)
        return twips;
    return px * 15;
}

void FlexGrid::clearGrid()
{
    clearContents();
    setRows(2);
    setCols(2);
}

void FlexGrid::bindRows(const QStringList &headings, const QVector<QVariantList> &data)
{
    clearContents();
    setRows(int(data.size()) + 1);
    setCols(int(headings.size()) + 1);
    for (int c = 0; c < headings.size(); ++c)
        setTextMatrix(0, c + 1, headings.at(c));
    for (int r = 0; r < data.size(); ++r) {
        const QVariantList &row = data.at(r);
        for (int c = 0; c < row.size() && c < headings.size(); ++c) {
            QTableWidgetItem *it = cell(r + 1, c + 1);
            it->setText(displayText(row.at(c)));
            if (!row.at(c).isNull())
                it->setData(ValueRole, row.at(c));
        }
    }
}

QString FlexGrid::displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return value.toString();
        // Fifteen significant digits, the way the database's own tools show them.
        QString s = QString::number(d, 'g', 15);
        if (s.contains(QLatin1Char('e'))) {
            s = QString::number(d, 'f', 15 - std::min(15, int(std::floor(std::log10(std::fabs(d)))) + 1));
            if (s.contains(QLatin1Char('.'))) {
                while (s.endsWith(QLatin1Char('0')))
                    s.chop(1);
                if (s.endsWith(QLatin1Char('.')))
                    s.chop(1);
            }
        }
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    return value.toString();
}

} // namespace platform
