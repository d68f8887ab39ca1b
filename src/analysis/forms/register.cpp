/*
 * Lists the profit analysis windows in one constant table and hands that table to the form
 * registry, through which windows are then opened by name. Registration has to come before the
 * first such opening.
 */
#include "analysis/forms/register.h"

#include "analysis/forms/assessment.h"
#include "analysis/forms/crm_j_cp.h"
#include "analysis/forms/linedetail.h"
#include "analysis/forms/ranking.h"
#include "analysis/forms/rep_xsml.h"
#include "analysis/forms/yearstats.h"

namespace analysis {

namespace {

using shell::make_form;
using shell::OpenMode;

// The first field is the name other code uses to open the window: the yearly report opens crm_j_cp
// by it, and the rankings and assessments name their detail forms the same way, so a rename must
// be made in both places. The menu number is null for the line details, the chart and the fund
// assessment; where the ranking, assessment and yearly windows have one, their own sources repeat
// it. Only rep_xsml opens modally.
constexpr shell::FormEntry kForms[] = {
    {"qm_xs_fx", "客户销售利润分析", make_form<qm_xs_fx>, OpenMode::Modeless, "2508",
     "Customers ranked by the gross profit of a year's sales lines (qm_xsfx); rebuilt after re-costing the year."},
    {"qm_xs_fx_gys", "供应商销售利润分析", make_form<qm_xs_fx_gys>, OpenMode::Modeless, "2515",
     "Suppliers ranked by the gross profit of a year's sales of their goods (qm_xsfx_gys)."},
    {"qm_xs_fx_mx", "客户销售利润明细分析", make_form<qm_xs_fx_mx>, OpenMode::Modeless, nullptr,
     "One customer's sales lines of a year with cost, gross profit and margin (qm_xsfx_mx)."},
    {"qm_xs_fx_mx_gys", "供应商销售利润明细分析", make_form<qm_xs_fx_mx_gys>, OpenMode::Modeless, nullptr,
     "The sales lines of one supplier's goods in a year with cost, gross profit and margin (qm_xsfx_mx_gys)."},
    {"qm_kh_xs", "部门考核", make_form<qm_kh_xs>, OpenMode::Modeless, "2801",
     "Sales, cost and gross profit per organisation unit over a date range (qm_xskh_bm)."},
    {"qm_kh_gr", "人员考核", make_form<qm_kh_gr>, OpenMode::Modeless, "2802",
     "Sales, cost and gross profit per salesperson over a date range (qm_xskh_gr)."},
    {"qm_kh_bm_mx", "部门销售利润明细分析", make_form<qm_kh_bm_mx>, OpenMode::Modeless, nullptr,
     "One department's sales lines of the assessment's range (qm_xskh_bm_mx)."},
    {"qm_kh_gr_mx", "个人销售利润明细分析", make_form<qm_kh_gr_mx>, OpenMode::Modeless, nullptr,
     "One salesperson's sales lines of the assessment's range (qm_xskh_gr_mx)."},
    {"qm_kh_zj", "资金考核", make_form<qm_kh_zj>, OpenMode::Modeless, nullptr,
     "The fund assessment: an empty grid, no behaviour."},
    {"qm_year_xstjfx", "年度销售统计报表", make_form<qm_year_xstjfx>, OpenMode::Modeless, "2512",
     "Sales, cost and gross profit with and without VAT per delivery month of a year (qm_year_xstjfx); the chart."},
    {"qm_year_xstj", "年度销售统计分析", make_form<qm_year_xstj>, OpenMode::Modeless, "2511",
     "The same statistics per billing month, optionally of delivered lines only (qm_year_xstj)."},
    {"crm_j_cp", "公司按月去税毛利", make_form<crm_j_cp>, OpenMode::Modeless, nullptr,
     "Bar chart of the gross profit without VAT of each month of a year's delivery statistics."},
    {"rep_xsml", "销售毛利", make_form<rep_xsml>, OpenMode::Modal, "2502",
     "Re-costs the sales lines billed in a month; the gross margin of every sales line."},
};

} // namespace

// The span points into the static table, so it stays valid for the whole run and nothing is
// copied.
std::span<const shell::FormEntry> analysis_forms()
{
    return kForms;
}

void register_analysis_forms()
{
    // Each call hands over the full table again, so one call at start-up is enough.
    shell::FormRegistry::instance().add(analysis_forms());
}

} // namespace analysis
