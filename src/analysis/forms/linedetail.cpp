/*
 * Lists the sales lines behind one row of a ranking or an assessment. The opener leaves the name
 * and the period in the shared application state; the constructor copies them once, and reading
 * and rebuilding then work from these copies. Customers and suppliers are shown for a year,
 * departments and salespersons for a date range. 处理 rebuilds the stored lines and then reads them
 * again.
 */
#include "analysis/forms/linedetail.h"

#include "analysis/forms/analysiskit.h"
#include "analysis/texts.h"

#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace analysis {

using namespace shell::kit;

namespace {

struct DetailTexts {
    const char *form, *caption, *keyLabel, *heading;
};

// The key's numeric value is the row index, so the rows must stand in the order of the
// enumerators, and a new key needs its row at the matching place.
const DetailTexts &texts(Key key)
{
    static const DetailTexts kTexts[] = {
        {"qm_xs_fx_mx", "客户销售利润明细分析", "用户：", "用户名称"},
        {"qm_xs_fx_mx_gys", "供应商销售利润明细分析", "供应商：", "供应商"},
        {"qm_kh_bm_mx", "部门销售利润明细分析", "部门：", "部门"},
        {"qm_kh_gr_mx", "个人销售利润明细分析", "人员：", "用户名称"},
    };
    return kTexts[int(key)];
}

// Decides both how the period is handed over, as a year or as two dates, and whether the window
// has a 查询 button.
bool by_partner(Key key)
{
    return key == Key::Customer || key == Key::Supplier;
}

// A date handed over as text (ISO, or the short form of older hand-overs).
QDate handed_date(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    // The second attempt takes the whole trimmed text: 2024/3/1 fails as ISO and is read here. If
    // both fail, the caller gets an invalid date.
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
    return d;
}

} // namespace

LineDetail::LineDetail(Key key, QWidget *parent)
    : output::ReportWindow(parent, u(texts(key).form), u(texts(key).caption),
                           work_table_spec(detail_columns(u(texts(key).heading)), {})),
      m_key(key)
{
    const shell::AppState &app = shell::app();
    // Copied because the application state is shared: another window may overwrite the key, and
    // closing a detail clears it.
    m_name = app.currentDocKey.trimmed();
    QWidget *frame = filterFrame();
    auto *heading = make_label(frame, {}, {}, QStringLiteral("Label2"));
    heading->setFont(QFont(QStringLiteral("华文行楷"), 12));
    if (by_partner(key)) {
        const QString year = app.secondDocKey.trimmed();
        // The year arrives as text, so 2024 becomes the period of that year; text that is not a
        // number turns into 0.
        m_period = Period::year(year.toInt());
        filters()->addWidget(make_label(frame, QStringLiteral("年度："), {}, QStringLiteral("Label1(1)")), 0, 0);
        filters()->addWidget(make_label(frame, year, {}, QStringLiteral("Label4")), 0, 1);
        heading->setText(m_name);
    } else {
        m_period = {handed_date(app.dateParam), handed_date(app.endDateParam)};
        // The heading repeats the range as it was handed over, not as it was parsed.
        heading->setText(m_name + QStringLiteral("          统计日期<") + app.dateParam.trimmed() + QStringLiteral("－－－")
                         + app.endDateParam.trimmed() + QStringLiteral(">"));
    }
    filters()->addWidget(make_label(frame, u(texts(key).keyLabel), {}, QStringLiteral("Label1")), 1, 0);
    filters()->addWidget(heading, 1, 1, 1, 3);
    m_delivered = make_check(frame, QStringLiteral("Check1"), u(kDelivered));
    m_delivered->setChecked(true);
    filters()->addWidget(m_delivered, 0, 2);
    auto *note = make_label(frame, u(kFreightInCost), {}, QStringLiteral("Label3"));
    note->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    filters()->addWidget(note, 0, 3);
    // The check box is no part of the query; it takes effect only when 处理 rebuilds the lines.
    grid()->spec().query = [this](db::Connection &c) { return detail_rows(c, m_key, m_name, m_period); };
    QList<shell::kit::Tool> tools;
    if (by_partner(key))
        tools << shell::kit::Tool{QStringLiteral("查询"), QStyle::SP_FileDialogContentsView};
    tools << shell::kit::Tool{QStringLiteral("处理"), QStyle::SP_BrowserReload}
          << shell::kit::Tool{QStringLiteral("导出"), QStyle::SP_DialogSaveButton};
    addToolbar(tools, [this](const QString &caption) { toolbarClick(caption); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(twips(0, 0, 9030, 5235).size());
    // Comes last because the query needs the name and the period. It shows the lines already
    // stored and rebuilds nothing.
    grid()->refresh();
}

void LineDetail::toolbarClick(const QString &caption)
{
    // The key is tested again because this method is public and can be called with a caption for
    // which the window has no button.
    if (caption == QStringLiteral("查询") && by_partner(m_key)) {
        grid()->refresh();
    } else if (caption == QStringLiteral("处理")) {
        const LineDate by = m_delivered->isChecked() ? LineDate::Confirmation : LineDate::Billing;
        run_build([&](db::Connection &c) { return build_detail(c, m_key, m_name, m_period, by); });
        grid()->refresh();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    }
}

void LineDetail::closeEvent(QCloseEvent *event)
{
    // The key must not outlive the window. This is also why the openers close an old detail before
    // they start a new one.
    shell::app().currentDocKey.clear();
    output::ReportWindow::closeEvent(event);
}

} // namespace analysis
