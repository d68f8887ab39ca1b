/*
 * Ranks customers or suppliers by the gross profit stored for a year. One class serves both
 * windows, with the Key choosing texts, rights, menu number and detail form. The year always comes
 * from the date picker: setUpGrid reads the ranking for it and puts it in the title, 处理 rebuilds
 * and then goes the same way, and a double click hands it on to the line detail.
 */
#include "analysis/forms/ranking.h"

#include "analysis/forms/analysiskit.h"
#include "analysis/texts.h"

#include "common/dates.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

namespace analysis {

using namespace shell::kit;

namespace {

// title is shown until a read succeeds; after that titleAfter follows the year number, as in
// 2024年度客户毛利润排行榜.
struct RankingTexts {
    const char *form, *caption, *yearLabel, *title, *titleAfter, *heading, *detail;
    const char *right, *exportRight, *detailRight;
};

// Any key other than Customer gets the supplier row.
const RankingTexts &texts(Key partner)
{
    static const RankingTexts kCustomer{"qm_xs_fx",  "客户销售利润分析",     "年度：", "客户毛利润排行榜",
                                        "年度客户毛利润排行榜", "用户名称", "qm_xs_fx_mx",
                                        kRightCustomerRanking, kRightCustomerExport, kRightCustomerDetail};
    static const RankingTexts kSupplier{"qm_xs_fx_gys", "供应商销售利润分析", "统计年度：", "供应商毛利润排行榜",
                                        " 供应商毛利润排行榜", "供应商", "qm_xs_fx_mx_gys",
                                        kRightSupplierRanking, kRightSupplierExport, kRightSupplierDetail};
    return partner == Key::Customer ? kCustomer : kSupplier;
}

} // namespace

// m_partner is not yet set while the base class is being built, so the specification is made from
// the parameter.
PartnerRanking::PartnerRanking(Key partner, QWidget *parent)
    : AnalysisWindow(
          parent, u(texts(partner).form), u(texts(partner).caption),
          work_table_spec(totals_columns(u(texts(partner).heading)), {},
                          {.menu = partner == Key::Customer ? QStringLiteral("2508") : QStringLiteral("2515"),
                           .exportData = u(texts(partner).exportRight)},
                          {.form = u(texts(partner).detail), .mode = shell::OpenMode::Modeless})),
      m_partner(partner)
{
    const RankingTexts &t = texts(partner);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    QWidget *frame = filterFrame();
    m_date = make_date(frame, QStringLiteral("DTPicker1"));
    m_title = make_label(frame, u(t.title), {}, QStringLiteral("Label1"));
    m_title->setFont(QFont(QStringLiteral("华文行楷"), 11));
    m_title->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    m_delivered = make_check(frame, QStringLiteral("Check1"), u(kDelivered));
    filters()->addWidget(make_label(frame, u(t.yearLabel), {}, QStringLiteral("Label2")), 0, 0);
    filters()->addWidget(m_date, 0, 1);
    filters()->addWidget(m_title, 0, 2);
    filters()->addWidget(m_delivered, 0, 3);
    filters()->setColumnStretch(2, 1);
    // The picker is read when the query runs, not when it is installed, so each refresh follows
    // the current choice: 2024-05-17 asks for 2024.
    grid()->spec().query = [this](db::Connection &c) { return ranking_rows(c, m_partner, m_date->date().year()); };
    addToolbar({{QStringLiteral("查询"), QStyle::SP_FileDialogContentsView},
                {QStringLiteral("处理"), QStyle::SP_BrowserReload},
                {QStringLiteral("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this] { openDetail(); });
    resize(twips(0, 0, 9030, 5235).size());
}

void PartnerRanking::load()
{
    if (!shell::check_right(u(texts(m_partner).right)))
        return;
    // The date has to be set before setUpGrid, which takes the year for both the query and the
    // title from it.
    m_date->setDate(common::today());
    m_delivered->setChecked(true);
    setUpGrid();
}

void PartnerRanking::setUpGrid()
{
    // The title changes only after a successful read, so it does not announce a year whose rows
    // failed to load.
    if (grid()->refresh())
        m_title->setText(QString::number(m_date->date().year()) + u(texts(m_partner).titleAfter));
}

void PartnerRanking::toolbarClick(const QString &caption)
{
    const RankingTexts &t = texts(m_partner);
    if (caption == QStringLiteral("查询")) {
        if (shell::check_right(u(t.right)))
            setUpGrid();
    } else if (caption == QStringLiteral("处理")) {
        if (!shell::check_right(u(t.right)))
            return;
        const QDate picked = m_date->date();
        const LineDate by = m_delivered->isChecked() ? LineDate::Confirmation : LineDate::Billing;
        // The build receives the whole picked date, while the read that follows uses only its
        // year. The lambda holds references to local variables, so run_build has to call it before
        // this method returns.
        run_build([&](db::Connection &c) { return build_ranking(c, m_partner, picked, by); });
        setUpGrid();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    }
}

void PartnerRanking::openDetail()
{
    const RankingTexts &t = texts(m_partner);
    // The grid test keeps a double click on an empty grid from opening a detail that has no
    // partner.
    if (!shell::check_right(u(t.detailRight)) || grid()->isEmptyGrid())
        return;
    // An open detail would keep the partner and year it was built with, and its closing clears
    // currentDocKey, so it is closed before anything new is handed over.
    close_form(u(t.detail));
    // The partner detail turns this text back into a number in its constructor, so it must be in
    // place before drillDown.
    shell::app().secondDocKey = QString::number(m_date->date().year());
    grid()->drillDown();
}

} // namespace analysis
