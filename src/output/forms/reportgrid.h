#pragma once
// The base of every list and report window: a grid that runs the window's
// query and shows its rows as declared, with the totals row, export through
// the one export sequence, print through print_grid, drill-down into a form,
// and the messages of an empty or failed query. A window declares a
// ReportSpec and calls refresh() (or showRows), exportGrid(), printGrid() and drillDown()
// from its own buttons; it never binds, sums or exports by hand.
//
//     ReportSpec s;
//     s.query = [this](db::Connection &c) { return price_search(c, m_code->text(), ...); };
//     s.columns = {{"进货号", {}, 2000}, {"当前库存", {}, 0, {}, true}};
//     s.fixedTwips = 2;
//     s.totals = ReportTotals{};
//     m_grid = new ReportGrid(this, s);
#include "output/forms/exportsequence.h"

#include "common/money.h"
#include "db/lists/listquery.h"
#include "db/lists/queryrows.h"
#include "platform/gui/flexgrid.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace output {

struct ReportColumn {
    QString name = {};    // the query's column name
    QString heading = {}; // row 0; empty: the name
    int twips = 0;        // 0: the width every data column gets (or the grid's)
    QString format = {};  // display format of a number (common::format_number); empty: as read
    bool summed = false;  // summed in the totals row
};

// The row appended after the data rows: the label in its column, each
// summed column's total under it, every other cell empty.
struct ReportTotals {
    QString label = QStringLiteral("合计:");
    int labelColumn = 1;
    QString format = {}; // of the totals; empty: plain decimal text
    int minColumns = 3;  // a narrower grid gets no totals row
};

// What the grid shows when the query finds nothing.
enum class WhenEmpty {
    EmptyGrid, // cleared to the 2 x 2 grid that click handlers recognise
    Headings,  // the declared headings over one empty line
    Keep,      // what it showed before
};

// A form opened for the current row with its key as the current document key.
struct ReportDrillDown {
    QString form = {};      // registered form name; empty: no drill-down
    int keyColumn = 1; // grid column whose trimmed text is the key
    QString keyPrefix = {}; // put before the key ("T" for a hand-over)
    shell::OpenMode mode = shell::OpenMode::Modal;
    QString question = {};  // asked first (Yes/No) with the current cell's text after it; empty: not asked
    QString questionTitle = {};
    bool dataRowsOnly = false; // the totals row (and the heading) hands nothing over
};

struct ReportRights {
    QString menu = {};       // the right its openers test; declared for the form catalogue
    QString exportData = {}; // empty: export without a right test
    QString print = {};      // empty: print without a right test
};

// A list too long to read whole (a million sales lines): the grid reads a
// page when it opens and the next one, after the last row read in the list's
// order, whenever the user scrolls near the end; the totals row comes from the
// totals query until every row is read, then from the rows shown. An export
// or print reads the rest first, on a connection of its own off the window's
// thread, and stops when it cannot. A list whose rows were generated again
// since its first page (db::ListQuery::rebuilt) is read again from the top,
// and the user is told (kListReadAgain): the grid never holds two runs.
inline constexpr const char *kListReadAgain = "列表的数据已重新生成，已从头重新读取。";
inline constexpr const char *kListKeepsChanging = "列表的数据正在重新生成，请稍后再读取。";
// A list generated again with no rows under an open window: it shows empty.
inline constexpr const char *kListEmptied = "列表的数据已重新生成，现在没有数据。";
// The wait window of Ctrl+End while it reads the rest of a list.
inline constexpr const char *kReadingRest = "VQ系统正在读取其余的行，按Esc键停止...";
struct ReportPages {
    int rows = 500; // rows the first page reads (a page read on scrolling: up to eight times as many)
    // The list, made again for each read (so a refused search text is told
    // in the grid's box); read a page at a time (db::list_page) and its rest
    // in slices (db::list_rest).
    std::function<db::ListQuery()> list = {};
    // One row: the count of rows first, then each summed column's total
    // under the column's name.
    std::function<db::QueryRows(db::Connection &)> totals = {};
};

// The pages of a list query, its totals row from the columns it sums.
ReportPages list_pages(db::ListQuery query, int rows = 500);

struct ReportSpec {
    QString name = QStringLiteral("M"); // the grid's object name
    QString title = {};                 // print title
    std::function<db::QueryRows(db::Connection &)> query = {};
    QList<ReportColumn> columns = {};   // declared columns; others show as read
    int fixedTwips = -1;                // width of column 0; -1 keeps the grid's
    int dataTwips = 0;                  // width of every data column before the declared ones; 0 keeps
    bool listStyle = false;             // silver centred headings, column 1 light grey and bold
    bool selectRows = false;            // a click selects the whole row
    bool widenToFit = false;            // a column whose texts would be cut widens to fit them
    std::optional<ReportTotals> totals = {};
    WhenEmpty whenEmpty = WhenEmpty::EmptyGrid;
    QString emptyMessage = {};          // told after a query without rows; empty: nothing told
    shell::kit::ErrorBox errors = {};   // how a failed query, export or print is told
    ReportRights rights = {};
    QString exportEmptyMessage = QStringLiteral("没有数据！"); // empty: the empty grid is exported too
    bool forgetExportName = false;
    ReportDrillDown drillDown = {};
    std::optional<ReportPages> pages = {}; // set: the declared query is not used
};

// The total a totals row shows for a column: each cell's bound number, or
// the number its text begins with (0 for none), taken as a four-decimal
// amount (ties to even) and summed in common::Money; written as plain
// decimal text, or in the format when one is given.
QString column_total(const QVector<QVariant> &cells, const QString &format = {});
// The same total with its number, which the totals row keeps as the cell's
// value, so an export writes a number a sheet can sum.
struct ColumnTotal {
    QString text;
    double value = 0;
};
ColumnTotal column_sum(const QVector<QVariant> &cells, const QString &format = {});

class ReportGrid : public platform::FlexGrid {
    Q_OBJECT
public:
    ReportGrid(QWidget *parent, ReportSpec spec);

    ReportSpec &spec() { return m_spec; }
    const ReportSpec &spec() const { return m_spec; }

    // Runs the declared query on the main connection and shows its rows; a
    // failure is told in the declared box and leaves the grid as it was.
    // True when rows are shown.
    bool refresh();
    // The same with a query of the moment (a second view of the window).
    bool refresh(const std::function<db::QueryRows(db::Connection &)> &query);
    // The same, a page at a time (a second view of a window whose lists grow).
    bool refresh(const ReportPages &pages);
    // Shows rows as declared; false when there were none.
    bool showRows(const db::QueryRows &rows);

    // The 2 x 2 grid of a query without rows.
    bool isEmptyGrid() const;
    // Rows of the query shown, the totals row not counted.
    int dataRowCount() const { return m_dataRows; }
    // Whether the row shows a row of the query (not the heading, the totals row or the empty grid).
    bool isDataRow(int row) const { return row >= 1 && row <= m_dataRows && !isEmptyGrid(); }

    // The export sequence with the declared right; true when written.
    bool exportGrid();
    // The declared right, then print_grid under the title; true when printed.
    bool printGrid();
    // Opens the declared form for the current row; true when opened.
    bool drillDown();

    // A paged grid: the rows the whole list had when it was listed, whether
    // some are still unread, reading the next page (false when none was read)
    // and the rest of the list (false, told in the declared box, when it could
    // not be read: what the grid holds is then not the whole list).
    qint64 listRowCount() const { return m_pagedTotal; }
    bool canFetchMore() const { return m_spec.pages && !m_atEnd; }
    bool fetchMore();
    bool fetchAll();

    // The grid column of a query column, -1 when it is not shown.
    int columnOf(const QString &name) const;

protected:
    // Ctrl+End: the rest of a paged list is read behind the wait window;
    // Esc stops it, the rows read so far shown and the view left as it was.
    bool readToEnd() override;
    // The keys keep to the data rows, above the totals row.
    int lastDataRow() const override;

Q_SIGNALS:
    // Rows of the query shown from this grid row on: the whole list, or a page read after the rest.
    void rowsShown(int firstRow);

private:
    void applyColumns();
    void appendTotals();
    void setTotal(int row, int col, const ColumnTotal &total);
    void showHeadingsOnly();
    bool refreshPages();
    enum class FirstPage { Shown, Empty, Failed };
    // The list's first page; `emptiedUnderIt`: the rows shown are of another
    // run, and an empty list clears them quietly for the caller to tell.
    FirstPage readFirstPage(bool emptiedUnderIt = false);
    // Whether the list was generated again since the grid read it.
    bool runChanged();
    void appendPagedTotals();
    void appendRows(const db::QueryRows &rows);
    void writeTotals(const QVector<std::pair<int, ColumnTotal>> &sums);
    void reachedEnd();
    enum class Rest { Read, Failed, OtherRun, Stopped };
    // The rest by `readRest`, read again from the top after a generation met on the way.
    bool toTheEnd(const std::function<Rest()> &readRest);
    // The rest into the grid, a slice at a time.
    Rest readRest();
    // The rows held and the rest of the list to an export, the grid as it is.
    Rest streamRest(ExportFeed &feed);
    struct SummedColumn {
        int column;   // in the grid
        QString name; // in the query
    };
    QVector<SummedColumn> summedColumns() const;
    // Each summed column's amount over the first `heldRows` data rows; none beyond the money range.
    QVector<std::optional<common::Money>> heldAmounts(const QVector<SummedColumn> &summed, int heldRows) const;
    static void add_sums(QVector<std::optional<common::Money>> &sums, const QVector<SummedColumn> &summed,
                         const db::QueryRows &rows);
    bool readAgain();

    ReportSpec m_spec;
    GridExportSequence m_export;
    QStringList m_names; // the query's columns as shown from grid column 1
    int m_dataRows = 0;
    qint64 m_pagedTotal = 0;
    db::QueryRows m_pagedSums;
    db::ListPosition m_position; // the order keys of the last row read
    db::ListRun m_run;           // the run of the list the grid holds
    bool m_atEnd = true;         // every row of the list is shown
    bool m_pageFailed = false;   // a page could not be read: scrolling reads no more
    bool m_showing = false;      // rows are being shown, or the rest read: no page is read meanwhile
    const shell::StopOnEscape *m_restStop = nullptr; // the stop the rest read now offers
    shell::WaitWindow *m_restWait = nullptr;         // and the window its bar moves on
    int m_scrollPageRows = 0;    // rows the next page read on scrolling takes
};

} // namespace output
