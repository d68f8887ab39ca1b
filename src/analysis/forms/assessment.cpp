/*
 * Shows stored sales, cost and gross profit totals per department or per salesperson, with one
 * class serving both windows and a Key choosing the texts, rights and detail form. The grid shows
 * what the last 处理 stored: the build takes the date range and the check box, while reading takes
 * at most a name. Opening fills the name list and the dates, and a double click passes the range
 * through the shared application state to a line detail window. The fund assessment at the end is
 * a bare report window.
 */
#include "analysis/forms/assessment.h"

#include "analysis/forms/analysiskit.h"
#include "analysis/texts.h"

#include "common/dates.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace analysis {

using namespace shell::kit;

namespace {

struct AssessmentTexts {
    const char *form, *caption, *title, *prompt, *heading, *detail, *menu;
    const char *right, *exportRight, *detailRight;
};

// Any key other than Department gets the salesperson row. Both rows are static, so the returned
// reference stays valid for the whole run.
const AssessmentTexts &texts(Key unit)
{
    static const AssessmentTexts kDepartment{"qm_kh_xs", "部门考核", "部门业绩考核", "请选择一个部门", "部门",
                                             "qm_kh_bm_mx", "2801", kRightDepartment, kRightDepartmentMore,
                                             kRightDepartmentMore};
    static const AssessmentTexts kSalesperson{"qm_kh_gr", "人员考核", "业务员业绩考核", "请选择一个业务员", "业务员",
                                              "qm_kh_gr_mx", "2802", kRightSalesperson, kRightSalespersonExport,
                                              kRightSalespersonDetail};
    return unit == Key::Department ? kDepartment : kSalesperson;
}

} // namespace

// The base class is built before m_unit is set, so its arguments must look the texts up by the
// parameter, not by the member.
Assessment::Assessment(Key unit, QWidget *parent)
    : AnalysisWindow(parent, u(texts(unit).form), u(texts(unit).caption),
                           work_table_spec(totals_columns(u(texts(unit).heading)), {},
                                           {.menu = u(texts(unit).menu), .exportData = u(texts(unit).exportRight)},
                                           {.form = u(texts(unit).detail), .mode = shell::OpenMode::Modeless})),
      m_unit(unit)
{
    const AssessmentTexts &t = texts(unit);
    QWidget *frame = filterFrame();
    auto *title = make_label(frame, u(t.title), {}, QStringLiteral("Label1"));
    m_delivered = make_check(frame, QStringLiteral("Check3"), u(kDelivered));
    auto *range = new QGroupBox(QStringLiteral("统计范围"), frame);
    auto *rangeLayout = new QGridLayout(range);
    m_name = make_combo(range, QStringLiteral("Combo1"));
    m_from = make_date(range, QStringLiteral("DTPicker1"));
    m_to = make_date(range, QStringLiteral("DTPicker2"));
    rangeLayout->addWidget(make_label(range, u(t.prompt), {}, QStringLiteral("Label2(0)")), 0, 0);
    rangeLayout->addWidget(m_name, 1, 0);
    rangeLayout->addWidget(make_label(range, QStringLiteral("开始日期"), {}, QStringLiteral("Label2(1)")), 0, 1);
    rangeLayout->addWidget(m_from, 1, 1);
    rangeLayout->addWidget(make_label(range, QStringLiteral("截至日期"), {}, QStringLiteral("Label2(2)")), 0, 2);
    rangeLayout->addWidget(m_to, 1, 2);
    QPushButton *one = make_button(range, QStringLiteral("Command1"), QStringLiteral("开始查询"));
    QPushButton *all = make_button(range, QStringLiteral("Command2"), QStringLiteral("全部查询"));
    rangeLayout->addWidget(one, 0, 3);
    rangeLayout->addWidget(all, 1, 3);
    filters()->addWidget(title, 0, 0);
    filters()->addWidget(m_delivered, 0, 1);
    filters()->addWidget(range, 1, 0, 1, 2);
    connect(one, &QPushButton::clicked, this, &Assessment::queryOne);
    connect(all, &QPushButton::clicked, this, &Assessment::queryAll);
    // The default query, run by each refresh() without an argument: no name, so rows of all units.
    // The date pickers play no part in it.
    grid()->spec().query = [this](db::Connection &c) { return assessment_rows(c, m_unit); };
    addToolbar({{QStringLiteral("处理"), QStyle::SP_BrowserReload}, {QStringLiteral("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this] { openDetail(); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(twips(0, 0, 8625, 4695).size());
}

void Assessment::load()
{
    // Without the right the window stays as the constructor left it: no names, no dates set here
    // and no rows.
    if (!shell::check_right(u(texts(m_unit).right)))
        return;
    guarded([&] { m_name->addItems(key_names(shell::app().mainConnection(), m_unit)); });
    m_delivered->setChecked(true);
    // The salesperson window opens with an empty grid and waits for a button. The refresh can
    // precede the dates because the query does not read them.
    if (m_unit == Key::Department)
        grid()->refresh();
    m_from->setDate(common::today());
    m_to->setDate(common::today());
}

void Assessment::queryOne()
{
    if (!shell::check_right(u(texts(m_unit).right)))
        return;
    const QString name = m_name->currentText().trimmed();
    // The name is captured by value, so the query does not depend on this local variable or on
    // later changes in the combo box.
    grid()->refresh([this, name](db::Connection &c) { return assessment_rows(c, m_unit, name); });
}

void Assessment::queryAll()
{
    if (shell::check_right(u(texts(m_unit).right)))
        grid()->refresh();
}

// The captions must match those given to addToolbar in the constructor; any other caption does
// nothing. The export right is not tested here but was handed to the grid's specification.
void Assessment::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("处理")) {
        if (!shell::check_right(u(texts(m_unit).right)))
            return;
        const Period range{m_from->date(), m_to->date()};
        // The box picks the date a line is counted by. Ticked, with 1 to 31 March in the pickers,
        // the build gets that period and Confirmation; unticked, the same period and Billing.
        const LineDate by = m_delivered->isChecked() ? LineDate::Confirmation : LineDate::Billing;
        run_build([&](db::Connection &c) { return build_assessment(c, m_unit, range, by); });
        grid()->refresh();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    }
}

void Assessment::openDetail()
{
    if (!shell::check_right(u(texts(m_unit).detailRight)) || grid()->isEmptyGrid())
        return;
    // A detail window reads the handed range only in its constructor, so one left open would keep
    // its old range. Its closing also clears currentDocKey, so it must go before the new hand-over
    // starts.
    close_form(u(texts(m_unit).detail));
    // ISO text such as 2024-03-01, the form the detail tries first when it parses the range. Both
    // ends must be set before drillDown opens the window.
    shell::app().dateParam = m_from->date().toString(Qt::ISODate);
    shell::app().endDateParam = m_to->date().toString(Qt::ISODate);
    grid()->drillDown();
}

qm_kh_zj::qm_kh_zj(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("qm_kh_zj"), QStringLiteral("资金考核"), {})
{
    filterFrame()->hide();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(twips(0, 0, 8625, 4695).size());
}

} // namespace analysis
