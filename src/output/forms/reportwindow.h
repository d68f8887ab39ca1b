#pragma once
// A window that is one list or report: a frame with the filter controls and
// the toolbar over the report grid (reportgrid.h). The window adds its
// filter controls to filters(), its buttons with addTool, and declares the
// grid's ReportSpec; the date-column choice is offered on request.
#include "output/forms/reportgrid.h"

#include "db/outcome.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QFrame;
class QGridLayout;
class QToolBar;

namespace output {

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    ReportWindow(QWidget *parent, const QString &formName, const QString &caption, ReportSpec spec);

    ReportGrid *grid() const { return m_grid; }

protected:
    // The filter frame ("Frame1") and the grid its labels and boxes go in.
    QWidget *filterFrame() const;
    QGridLayout *filters() const { return m_filters; }
    // The toolbar "Toolbar1" at the frame's right; clicks reach click with
    // the button's text.
    void addToolbar(const QList<shell::kit::Tool> &tools, const std::function<void(const QString &)> &click);

    // The date-column choice: which of the declared date columns the range
    // applies to, and the range (both ends included). The column names come
    // from the window's declaration, never from typing.
    struct DateColumn {
        QString caption;
        QString column;
    };
    struct DateChoice {
        QString column;
        QDate from, to;
    };
    void addDateChoice(const QList<DateColumn> &columns);
    DateChoice dateChoice() const;

    // The processing button of a work-table report: the right (none when
    // empty), the rebuild on the main connection under the wait window, its
    // outcome told once the wait window is gone, then the grid's declared
    // query (when it has one) run anew. True when the rebuild was done.
    bool process(const QString &right, const std::function<db::Outcome(db::Connection &)> &rebuild);

private:
    QFrame *m_frame;
    QGridLayout *m_filters;
    ReportGrid *m_grid;
    QList<DateColumn> m_dateColumns;
    QComboBox *m_dateColumn = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
};

} // namespace output
