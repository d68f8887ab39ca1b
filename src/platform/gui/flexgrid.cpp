/*
 * A table view over FlexModel whose first rows and columns stay in place while the rest scrolls.
 * Three FlexPane views, top, left and corner, lie over the viewport's edges and draw the fixed
 * cells; section sizes, spans and looks are passed from the grid to them. Cell access from outside
 * is checked against the matrix and goes to the model, and a FlexItem is a handle that calls back
 * into the grid by position. Model changes near the top queue one pass that widens columns of
 * keys. m_quiet holds back cellChanged during bulk changes, and m_quietCurrent holds back
 * currentCellChanged.
 */
#include "platform/gui/flexgrid.h"

#include "platform/gui/flexmodel.h"
#include "platform/gui/flexpane.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace platform {

namespace {

// The rows whose keys are shown whole: the first screen of a list.
constexpr int kKeyRows = 40;

// Puts the row in the high 32 bits and the column in the low ones: row 1, column 2 gives
// 0x100000002. Going through quint32 keeps the sign of a negative column from spreading over the
// row.
quint64 cell_key(int row, int col)
{
    return (quint64(quint32(row)) << 32) | quint32(col);
}

} // namespace
QVariant FlexItem::data(int role) const
{
    return m_grid->cellData(m_row, m_col, role);
}

void FlexItem::setData(int role, const QVariant &value)
{
    m_grid->setCellData(m_row, m_col, role, value);
}

Qt::ItemFlags FlexItem::flags() const
{
    return m_grid->cellFlags(m_row, m_col);
}

void FlexItem::setFlags(Qt::ItemFlags flags)
{
    m_grid->setCellFlags(m_row, m_col, flags);
}

QFont FlexItem::font() const
{
    // A cell for which no font is given answers with the grid's own.
    const QVariant f = data(Qt::FontRole);
    return f.isValid() ? f.value<QFont>() : m_grid->font();
}

FlexGrid::FlexGrid(QWidget *parent) : QTableView(parent), m_model(new FlexModel(this))
{
    setModel(m_model);
    // Row 0 and column 0 are cells of the matrix, so Qt's own headers go.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the window's next control; Ctrl+Tab moves
    // from cell to cell.
    setTabKeyNavigation(false);
    // The fixed bands cover the viewport's edges: the rows and columns slide
    // under them by the pixel, so none stays half hidden behind a band.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The corner is made last, so a set m_corner tells placePanes, followLooks and indexAt that
    // all three panes exist.
    m_top = new FlexPane(this, Qt::Horizontal);
    m_left = new FlexPane(this, Qt::Vertical);
    m_corner = new FlexPane(this, {});
    // The panes keep section sizes of their own, so each new width is passed on. Only a fixed
    // column changes the frozen width, and only then do the panes move.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        for (FlexPane *pane : {m_top, m_left, m_corner})
            pane->setColumnWidth(col, size);
        if (col < fixedCols())
            placePanes();
    });
    // The left pane runs along the scrolled rows and needs each height; the top and corner panes
    // are given the fixed rows' heights alone.
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        m_left->setRowHeight(row, size);
        if (row < fixedRows()) {
            m_top->setRowHeight(row, size);
            m_corner->setRowHeight(row, size);
            placePanes();
        }
    });
    followLooks();
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { Q_EMIT cellClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { Q_EMIT cellDoubleClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::pressed, this,
            [this](const QModelIndex &i) { Q_EMIT cellPressed(i.row(), i.column()); });
    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex &i) { Q_EMIT cellActivated(i.row(), i.column()); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // m_placeRow remembers the last current row outside the fixed bands. An invalid
                // index has row -1 and so leaves it unchanged.
                if (now.row() >= fixedRows() && now.column() >= fixedCols())
                    m_placeRow = now.row();
                if (!m_quietCurrent)
                    Q_EMIT currentCellChanged(now.row(), now.column(), before.row(), before.column());
            });
    // A change over a range of cells is not reported as cellChanged, nor is one made while m_quiet
    // is set.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
        if (!m_quiet && a == b)
            Q_EMIT cellChanged(a.row(), a.column());
    });
    // The widths of the windows' columns were made for 宋体; the platform's
    // sans face has wider digits and would cut keys and dates. Only the face
    // is set: the size still follows the window.
    QFont song;
    song.setFamilies({QStringLiteral("宋体")});
    setFont(song);
    // Rows added or changed below the first screen (a list's later pages) leave it as it is.
    connect(m_model, &QAbstractItemModel::modelReset, this, &FlexGrid::keysDue);
    // With one fixed row, an insert at row 41 still asks for a new pass and one at row 42 does
    // not.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int) {
        if (first <= kKeyRows + fixedRows())
            keysDue();
    });
    connect(m_model, &QAbstractItemModel::columnsInserted, this, &FlexGrid::keysDue);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft) {
        if (topLeft.row() <= kKeyRows + fixedRows())
            keysDue();
    });
    setRows(2);
    setCols(2);
}

FlexGrid::~FlexGrid() = default;

int FlexGrid::frozenHeight() const
{
    int h = 0;
    // The grid may hold fewer rows than are fixed, so the sum stops at the last one there is. Two
    // fixed rows of 20 pixels in a grid of 100 rows give 40.
    for (int r = 0; r < std::min(fixedRows(), rows()); ++r)
        h += rowHeight(r);
    return h;
}

int FlexGrid::frozenWidth() const
{
    int w = 0;
    for (int c = 0; c < std::min(fixedCols(), cols()); ++c)
        w += columnWidth(c);
    return w;
}

void FlexGrid::placePanes()
{
    if (!m_corner)
        return; // still being made
    // The panes are children of the grid, not of its viewport, so they are placed by the
    // viewport's geometry within the grid. Their sizes are cut to the viewport, so that in a small
    // window the bands do not run over the scroll bars.
    const QRect port = viewport()->geometry();
    const int h = std::min(frozenHeight(), port.height());
    const int w = std::min(frozenWidth(), port.width());
    m_top->setGeometry(port.x(), port.y(), port.width(), h);
    m_left->setGeometry(port.x(), port.y(), w, port.height());
    m_corner->setGeometry(port.x(), port.y(), w, h);
    m_top->setHidden(h <= 0);
    m_left->setHidden(w <= 0);
    m_corner->setHidden(h <= 0 || w <= 0);
    // The top and left panes overlap where both bands meet. The corner is raised last so that it
    // covers both there; in another order a scrolled pane could hide the fixed cells.
    m_top->raise();
    m_left->raise();
    m_corner->raise();
}

// What a window sets on the grid's look, the panes draw alike.
void FlexGrid::followLooks()
{
    if (!m_corner)
        return;
    // This runs at each paint and each geometry update, so a setter is called only where the value
    // differs. Calling them regardless would ask for a new layout or paint each time and could
    // keep the grid busy without end.
    for (FlexPane *pane : {m_top, m_left, m_corner}) {
        if (pane->showGrid() != showGrid())
            pane->setShowGrid(showGrid());
        if (pane->gridStyle() != gridStyle())
            pane->setGridStyle(gridStyle());
        if (pane->wordWrap() != wordWrap())
            pane->setWordWrap(wordWrap());
        if (pane->textElideMode() != textElideMode())
            pane->setTextElideMode(textElideMode());
        if (pane->selectionBehavior() != selectionBehavior())
            pane->setSelectionBehavior(selectionBehavior());
        if (pane->selectionMode() != selectionMode())
            pane->setSelectionMode(selectionMode());
        if (pane->alternatingRowColors() != alternatingRowColors())
            pane->setAlternatingRowColors(alternatingRowColors());
        if (pane->iconSize() != iconSize())
            pane->setIconSize(iconSize());
        for (const auto &[own, grid] : {std::pair{pane->horizontalHeader(), horizontalHeader()},
                                        std::pair{pane->verticalHeader(), verticalHeader()}})
            if (own->defaultSectionSize() != grid->defaultSectionSize())
                own->setDefaultSectionSize(grid->defaultSectionSize());
    }
    // A turn of the wheel moves three rows, as it did row by row.
    const int step = std::max(verticalHeader()->defaultSectionSize(), 1);
    if (verticalScrollBar()->singleStep() != step)
        verticalScrollBar()->setSingleStep(step);
}

void FlexGrid::updateGeometries()
{
    QTableView::updateGeometries();
    followLooks();
    // The panes follow the viewport, so they are placed after the base class has laid it out.
    placePanes();
}

void FlexGrid::paintEvent(QPaintEvent *event)
{
    // Setters such as setShowGrid are not virtual, so a look changed by a window is noticed here,
    // at the next paint.
    followLooks();
    QTableView::paintEvent(event);
}

// Finds the cell seen at p, a point in the viewport, which under a band is the pane's cell and not
// the scrolled one beneath it. The shift by the viewport's position serves only the geometry test:
// the panes start at the viewport's origin, so they take p as it is. The corner is asked first
// because it lies on top.
QModelIndex FlexGrid::indexAt(const QPoint &p) const
{
    const QPoint inGrid = p + viewport()->pos();
    if (m_corner)
        for (const FlexPane *pane : {m_corner, m_top, m_left})
            if (!pane->isHidden() && pane->geometry().contains(inGrid))
                return pane->indexAt(p);
    return QTableView::indexAt(p);
}

void FlexGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_keepView)
        return;
    // Kept so that the base class's scroll can be undone in a direction in which the cell is
    // fixed.
    const int down = verticalScrollBar()->value(), across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (!index.isValid())
        return;
    // A fixed cell is in view however far the grid is scrolled along its band.
    if (index.row() < fixedRows()) {
        verticalScrollBar()->setValue(down);
    } else if (const int top = visualRect(index).top(); top < frozenHeight()) {
        // The base class counts a cell under the band as visible. With a band 40 pixels high and
        // the cell's top at 12, the view goes back by 28, which puts the cell just below the band.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (frozenHeight() - top));
    }
    if (index.column() < fixedCols()) {
        horizontalScrollBar()->setValue(across);
    } else if (const int left = visualRect(index).left(); left < frozenWidth()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (frozenWidth() - left));
    }
}


void FlexGrid::setSpan(int row, int column, int rowSpan, int columnSpan)
{
    QTableView::setSpan(row, column, rowSpan, columnSpan);
    // A span is passed on by where it starts: in a fixed row to the top pane, in a fixed column to
    // the left one, and to the corner in either case.
    if (row < fixedRows()) {
        m_top->setSpan(row, column, rowSpan, columnSpan);
        m_corner->setSpan(row, column, rowSpan, columnSpan);
    }
    if (column < fixedCols()) {
        m_left->setSpan(row, column, rowSpan, columnSpan);
        m_corner->setSpan(row, column, rowSpan, columnSpan);
    }
}

void FlexGrid::clearSpans()
{
    QTableView::clearSpans();
    for (FlexPane *pane : {m_top, m_left, m_corner})
        pane->clearSpans();
}

// A key has no space and no character from U+2E80 up, the range that holds the Chinese characters:
// "AB-1024" is one, "A 1" and "北京" are not. Empty text is no key, so a column of blanks is not
// widened.
bool FlexGrid::isKeyText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (ch.isSpace() || ch.unicode() >= 0x2E80)
            return false;
    return true;
}

// Once the window has filled the grid and given its widths, in one pass
// however many cells it wrote.
void FlexGrid::keysDue()
{
    // One queued call is enough until it runs, however many cells change before then.
    if (m_keysDue)
        return;
    m_keysDue = true;
    QMetaObject::invokeMethod(this, &FlexGrid::showKeysWhole, Qt::QueuedConnection);
}

// Measures each visible column's keys in the first rows, then its heading, and widens the column
// where they need more. It does not narrow one, so a width the window set is the least a column
// has.
void FlexGrid::showKeysWhole()
{
    // Cleared before the work, so that a change made from here on queues a pass of its own.
    m_keysDue = false;
    constexpr int kWidest = 640; // pixels: a pasted run of text does not take the screen
    // The delegate's margins, and the grid line, which the cell gives up.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
    // The fixed rows come on top of the 40: with one of them, rows 1 to 40 are measured.
    const int last = std::min(rows(), kKeyRows + fixedRows());
    for (int c = 0; c < cols(); ++c) {
        const int width = columnWidth(c);
        if (isColumnHidden(c) || width < 8)
            continue;
        const auto metricsOf = [&](int r) {
            // Fonts are asked for cell by cell, since a bold text is wider than a plain one.
            const QVariant font = cellData(r, c, Qt::FontRole);
            return QFontMetrics(font.isValid() ? font.value<QFont>() : this->font());
        };
        const auto needOf = [&](int r) { return metricsOf(r).horizontalAdvance(m_model->text(r, c)) + margins; };
        int need = 0;
        for (int r = fixedRows(); r < last; ++r)
            if (isKeyText(m_model->text(r, c)))
                need = std::max(need, needOf(r));
        // A column of keys shows its heading whole too: on one line, unless it
        // wraps within its row.
        if (need > 0)
            for (int r = 0; r < std::min(rows(), fixedRows()); ++r) {
                // The heading is wrapped at the width the column is about to have, in a height
                // that sets no limit. Two lines of 16 pixels in a row of 20 do not fit, so the
                // heading then claims its full length on one line; so does a single word too long
                // to wrap.
                const QRect wrapped = metricsOf(r).boundingRect(QRect(0, 0, std::max(need, width) - margins, 100000),
                                                                int(Qt::TextWordWrap), m_model->text(r, c));
                if (!wordWrap() || wrapped.width() + margins > std::max(need, width) || wrapped.height() > rowHeight(r))
                    need = std::max(need, needOf(r));
            }
        // The cap is applied before the comparison, so a column already wider than 640 pixels
        // keeps its width.
        need = std::min(need, kWidest);
        if (need > width)
            setColumnWidth(c, need);
    }
}

int FlexGrid::rows() const
{
    return int(m_model->rows.size());
}

int FlexGrid::cols() const
{
    return m_model->ncols;
}

void FlexGrid::setRows(int n)
{
    n = std::max(n, 0);
    // Called while the rows still exist. Going from 10 rows to 4 it gets row 4 and count 6; when
    // the grid grows, the count is negative.
    leaveRows(n, rows() - n);
    m_model->resizeRows(n);
}

void FlexGrid::setCols(int n)
{
    n = std::max(n, 0);
    m_model->resizeCols(n);
    // A new column starts at -1, which stands for no width given in twips.
    // sizeUnsetColumnsToContents touches only such columns.
    m_twips.resize(n, -1);
}

// A position outside the matrix reads as empty text, and setTextMatrix ignores a write there.
QString FlexGrid::textMatrix(int row, int col) const
{
    return m_model->inside(row, col) ? m_model->text(row, col) : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (m_model->inside(row, col))
        m_model->write(row, col, Qt::DisplayRole, text);
}

void FlexGrid::setNumberMatrix(int row, int col, const QString &text, double value)
{
    if (m_model->inside(row, col))
        m_model->writeNumber(row, col, text, value);
}

// Gives the value behind a cell, or its text when there is none. Outside the matrix it is an empty
// string, not an invalid QVariant.
QVariant FlexGrid::valueMatrix(int row, int col) const
{
    if (!m_model->inside(row, col))
        return QString();
    const QVariant v = m_model->value(row, col);
    return v.isValid() ? v : QVariant(m_model->text(row, col));
}

// Copies the rows from firstRow up to, but without, endRow; a negative endRow means to the end.
// Both are brought into range and endRow not below firstRow: of 10 rows, values(8, 3) gives none.
FlexValues FlexGrid::values(int firstRow, int endRow) const
{
    FlexValues v;
    v.m_first = std::clamp(firstRow, 0, rows());
    const int end = endRow < 0 ? rows() : std::clamp(endRow, v.m_first, rows());
    v.m_cols = cols();
    v.m_boundCols = m_model->boundCols;
    v.m_colText = m_model->colText;
    v.m_bound.reserve(size_t(end - v.m_first));
    bool written = false;
    for (int r = v.m_first; r < end; ++r) {
        const FlexRow &row = m_model->rows[size_t(r)];
        v.m_bound.push_back(row.bound);
        written = written || !row.cells.isEmpty();
    }
    // m_written is either left empty, when no row in the range has written cells, or has one entry
    // for each entry of m_bound, in the same order.
    if (written) {
        v.m_written.reserve(v.m_bound.size());
        for (int r = v.m_first; r < end; ++r)
            v.m_written.push_back(m_model->rows[size_t(r)].cells);
    }
    return v;
}


QVariant FlexGrid::cellData(int row, int col, int role) const
{
    if (!m_model->inside(row, col))
        return {};
    // The edit role is answered with the display role, so an editor starts from what the cell
    // shows.
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    return m_model->role(row, col, role);
}

void FlexGrid::setCellData(int row, int col, int role, const QVariant &value)
{
    if (m_model->inside(row, col))
        m_model->write(row, col, role, value);
}

Qt::ItemFlags FlexGrid::cellFlags(int row, int col) const
{
    return m_model->inside(row, col) ? m_model->flagsOf(row, col) : Qt::NoItemFlags;
}

void FlexGrid::setCellFlags(int row, int col, Qt::ItemFlags flags)
{
    if (m_model->inside(row, col))
        m_model->setFlagsOf(row, col, flags);
}

// At 96 dots to the inch a pixel is 15 twips. 1000 twips become 67 pixels, and the 1000 is kept in
// m_twips so that colWidthTwips can return it instead of 67 * 15 = 1005.
void FlexGrid::setColWidthTwips(int col, int twips)
{
    if (col < 0 || col >= cols())
        return;
    twips = std::max(twips, 0);
    m_twips[col] = twips;
    const int pixels = int(std::lround(twips / 15.0));
    // A hidden column reads as 0 pixels wide, so without the second test a width of 0 would not be
    // passed on for it.
    if (pixels == columnWidth(col) && !isColumnHidden(col))
        return;
    setColumnWidth(col, pixels);
    keysDue();
}

int FlexGrid::colWidthTwips(int col) const
{
    if (col < 0 || col >= cols())
        return 0;
    const int px = columnWidth(col);
    // After 1000 twips were set, 67 pixels on screen still answer 1000; once the user drags the
    // column to 80 pixels, the answer is 1200.
    const int twips = m_twips.value(col, -1);
    // A width changed on screen since it was set wins.
    if (twips >= 0 && int(std::lround(twips / 15.0)) == px)
        return twips;
    return px * 15;
}

void FlexGrid::sizeUnsetColumnsToContents(int sampleRows)
{
    const QFontMetrics plain(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // The fixed rows are measured besides the sample, so headings count even with sampleRows 0.
    const int last = std::min(rows(), std::max(sampleRows, 0) + fixedRows());
    for (int c = 0; c < cols(); ++c) {
        if (m_twips.value(c, -1) >= 0)
            continue;
        int widest = 0;
        for (int r = 0; r < last; ++r) {
            // A cell with a font of its own is measured in the grid's font made bold, whatever
            // that font is, so two sets of metrics serve the whole grid.
            const QFontMetrics &fm = cellData(r, c, Qt::FontRole).isValid() ? bold : plain;
            widest = std::max(widest, fm.horizontalAdvance(m_model->text(r, c)));
        }
        // A column with no text keeps its width. Others are set to what their text needs and may
        // get narrower, unlike in showKeysWhole and widenToContents.
        if (widest > 0)
            setColumnWidth(c, widest + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6);
    }
}

// Widens the visible columns from 1 on to fit the rows from firstRow up to, but without, endRow,
// as the delegate measures them. Column 0 is left alone and no column is narrowed.
void FlexGrid::widenToContents(int firstRow, int endRow)
{
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, rows());
    // Before the first show the style and font may not have been applied yet, and the measurements
    // rest on both.
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int gridLine = showGrid() ? 1 : 0;
    for (int c = 1; c < cols(); ++c) {
        if (isColumnHidden(c))
            continue;
        // Codes, names and places repeat down a column: a cell that reads as
        // one measured before is as wide.
        QHash<QString, int> measured;
        int need = horizontalHeader()->sectionSizeHint(c);
        for (int r = firstRow; r < endRow; ++r) {
            if (isRowHidden(r))
                continue;
            const QModelIndex index = m_model->index(r, c);
            // The key gathers what the width depends on. Text alone serves a plain cell, so 5000
            // rows with three different texts take three measurements. A font is added after
            // QChar(0); an icon or check box adds the row number after QChar(1), which makes that
            // cell's key its own.
            QString key = m_model->data(index, Qt::DisplayRole).toString();
            const QVariant font = m_model->role(r, c, Qt::FontRole);
            if (font.isValid())
                key += QChar(0) + font.value<QFont>().key();
            if (m_model->role(r, c, Qt::DecorationRole).isValid() || m_model->role(r, c, Qt::CheckStateRole).isValid())
                key += QChar(1) + QString::number(r);
            auto width = measured.constFind(key);
            if (width == measured.cend())
                width = measured.insert(key, itemDelegateForIndex(index)->sizeHint(option, index).width() + gridLine);
            need = std::max(need, *width);
        }
        if (need > columnWidth(c))
            setColumnWidth(c, need);
    }
}

// Returns the grid to an empty two by two. The handles item() gave out are destroyed here, as in
// bindRows, so no caller may keep one across either call.
void FlexGrid::clearGrid()
{
    m_quiet = true;
    m_items.clear();
    m_model->emptyCells();
    m_model->dropLooks();
    setRows(2);
    setCols(2);
    m_quiet = false;
}

// Unlike clearGrid, this keeps the row and column counts, the looks and the item handles.
void FlexGrid::clearContents()
{
    m_quiet = true;
    m_model->emptyCells();
    m_quiet = false;
}

// Replaces all rows below the headings with data. Headings start in column 1, since column 0 is
// the fixed one: two headings make three columns, and five data rows become rows 1 to 5.
void FlexGrid::bindRows(const QStringList &headings, const QVector<QVariantList> &data)
{
    // The current cell of the rows shown before goes, and comes back on the
    // first row in its column: never on a heading, and no scroll on the way.
    const int column = currentIndex().isValid() ? currentIndex().column() : -1;
    leaveRows(1, rows() - 1);
    m_quiet = true;
    m_items.clear();
    // Rows are taken out and put back rather than the model reset, so the
    // column widths a window set before binding stay.
    if (rows() > 1)
        m_model->removeSlots(1, rows() - 1);
    m_model->emptyCells();
    m_model->dropLooks();
    if (rows() < 1)
        setRows(1);
    setCols(int(headings.size()) + 1);
    for (int c = 0; c < headings.size(); ++c)
        m_model->write(0, c + 1, Qt::DisplayRole, headings.at(c));
    // Columns and boundCols are settled before the rows go in, so the new rows meet the layout
    // they belong to.
    m_model->boundCols = int(headings.size());
    m_model->insertSlots(1, int(data.size()), &data);
    m_quiet = false;
    placeCurrent(column);
}

void FlexGrid::insertBoundRows(int row, const QVector<QVariantList> &data)
{
    // A row past the end is brought back to it, so the data is appended; insertRow ignores such a
    // row instead.
    row = std::clamp(row, 0, rows());
    m_model->insertSlots(row, int(data.size()), &data);
}

void FlexGrid::reserveRows(int n)
{
    // Only memory is set aside; the number of rows stays as it is.
    m_model->rows.reserve(size_t(std::max(n, 0)));
}

void FlexGrid::setColumnText(int col, std::function<QString(const QVariant &)> text)
{
    if (col < 0 || col >= cols())
        return;
    // This goes into the model without a dataChanged, so no cellChanged is sent and no keys pass
    // is queued, and the repaint has to be asked for. The same holds for setCellRule, setListLook
    // and setMergeCol.
    m_model->colText[col] = std::move(text);
    viewport()->update();
}

void FlexGrid::setCellRule(CellRule rule)
{
    m_model->rule = std::move(rule);
    viewport()->update();
}

void FlexGrid::setListLook(int lastRow)
{
    m_model->listLookLast = lastRow;
    viewport()->update();
}

void FlexGrid::setMergeCol(int col, bool merge)
{
    if (merge)
        m_model->merged.insert(col);
    else
        m_model->merged.remove(col);
    viewport()->update();
}

bool FlexGrid::mergeCol(int col) const
{
    return m_model->merged.contains(col);
}

// Makes a cell's handle when it is first asked for and returns the same one afterwards. The grid
// owns it; outside the matrix the result is null.
FlexItem *FlexGrid::item(int row, int col) const
{
    if (!m_model->inside(row, col))
        return nullptr;
    auto &slot = m_items[cell_key(row, col)];
    if (!slot)
        slot = std::make_unique<FlexItem>(const_cast<FlexGrid *>(this), row, col);
    return slot.get();
}

FlexItem *FlexGrid::currentItem() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? item(i.row(), i.column()) : nullptr;
}

void FlexGrid::setCurrentItem(FlexItem *item)
{
    // Null leaves the grid with no current cell.
    setCurrentIndex(item ? m_model->index(item->row(), item->column()) : QModelIndex());
}

FlexItem *FlexGrid::itemAt(const QPoint &p) const
{
    const QModelIndex i = indexAt(p);
    return i.isValid() ? item(i.row(), i.column()) : nullptr;
}

QRect FlexGrid::visualItemRect(const FlexItem *item) const
{
    return item ? visualRect(m_model->index(item->row(), item->column())) : QRect();
}

void FlexGrid::scrollToItem(const FlexItem *item, ScrollHint hint)
{
    if (item)
        scrollTo(m_model->index(item->row(), item->column()), hint);
}

int FlexGrid::currentRow() const
{
    // With no current cell the index is invalid and this is -1.
    return currentIndex().row();
}

int FlexGrid::currentColumn() const
{
    return currentIndex().column();
}

void FlexGrid::setCurrentCell(int row, int col)
{
    setCurrentIndex(m_model->index(row, col));
}

void FlexGrid::setCurrentCell(int row, int col, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->setCurrentIndex(m_model->index(row, col), command);
}

void FlexGrid::insertRow(int row)
{
    // A row equal to rows() is allowed and appends.
    if (row < 0 || row > rows())
        return;
    m_model->insertSlots(row, 1, nullptr);
}

void FlexGrid::removeRow(int row)
{
    if (row < 0 || row >= rows())
        return;
    // Called before the removal, while the row's index still means the row that goes.
    leaveRows(row, 1);
    m_model->removeSlots(row, 1);
}

void FlexGrid::editItem(FlexItem *item)
{
    if (item)
        edit(m_model->index(item->row(), item->column()));
}

// Gives the text for a value: empty for null, plain digits without an exponent for a
// floating-point number, and Qt's own conversion for the rest.
QString FlexGrid::displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // Infinity and NaN have no digits to count, so they do not reach the logarithm below.
        if (!std::isfinite(d))
            return value.toString();
        // Fifteen significant digits, the way the database's own tools show them.
        QString s = QString::number(d, 'g', 15);
        if (s.contains(QLatin1Char('e'))) {
            // The decimals are 15 less the digits before the point. 1.5e-7 has a floored logarithm
            // of -7, so 15 + 6 = 21 decimals, trimmed to 0.00000015; 1e20 gets none. Zero is
            // written without an exponent and does not come here.
            s = QString::number(d, 'f', 15 - std::min(15, int(std::floor(std::log10(std::fabs(d)))) + 1));
            // Without a point the zeros belong to the number: trimming 100000000000000000000 would
            // leave 1.
            if (s.contains(QLatin1Char('.'))) {
                while (s.endsWith(QLatin1Char('0')))
                    s.chop(1);
                if (s.endsWith(QLatin1Char('.')))
                    s.chop(1);
            }
        }
        // A negative zero is written "-0" and is shown as a plain 0.
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    return value.toString();
}

} // namespace platform
