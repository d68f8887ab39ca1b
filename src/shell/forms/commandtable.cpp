/*
 * Holds the main window's top menus, menu rows and toolbar buttons as constant tables, hands them
 * out as read-only views, and decides which of them may be used. The tables are tied together by
 * text keys, not by pointers: a menu row names its parent, which is either a top menu or another
 * row that find_menu_item can look up. Whether a row is usable depends on the form registry and
 * the right list the caller passes in, and nothing is cached here. Forms must therefore be
 * registered before the checks run, or their rows come out disabled.
 */
#include "shell/forms/commandtable.h"

#include "shell/rights.h"


namespace shell {

namespace {

// The first field is the key that menu rows repeat as their parent, letter for letter: XCKGL is in
// capitals here and in its rows, and xckgl would match nothing, as the comparisons are
// case-sensitive. In a caption the ampersand makes the letter after it the access key, so &C采购入库
// is reached with Alt+C. A last field of false keeps a menu in the table yet hidden, as with xjs,
// whose rows, such as ycgjs, still exist and can be found by name.
constexpr TopMenu kTopMenus[] = {
    {"mnucgrk", "&C采购入库", true},
    {"mnuxsgl", "&X销售管理", true},
    {"xjs", "&F发票结算", false},
    {"XCKGL", "&K库存管理", true},
    {"xccjg", "仓储/加工", false},
    {"cwzj", "&S财务资金", true},
    {"xbbxt", "&B报表系统", true},
    {"xkhgl", "&W考核管理", true},
    {"mnuxtgl", "&S系统管理", true},
    {"mnuWindow", "&W窗口", true},
    {"mnuHelp", "&H帮助", true},
    {"xtools", "tools", false},
};

// Items open nothing when they name no form: those are not built at all.
constexpr MenuItem kMenuItems[] = {
    {"xcgd", "采购单", "mnucgrk", "F2", true, "2001", Command::OpenForm, "c_cgd", OpenMode::Modal},
    {"xrkd", "入库单", "mnucgrk", "F3", true, "2002", Command::OpenForm, "c_rkd", OpenMode::Modeless},
    {"yrkddy", "入库单打印", "mnucgrk", nullptr, true, "2003", Command::OpenForm, "c_rkd_dy", OpenMode::Modeless},
    {"yrkdhj", "入库单核价（成本调整）", "mnucgrk", nullptr, true, "2009", Command::OpenForm, "qm_rkd_jg", OpenMode::Modal},
    {"ybyj", "本月进货", "mnucgrk", nullptr, true, "2008", Command::OpenForm, "qm_month_jh", OpenMode::Modeless},
    {nullptr, nullptr, "mnucgrk", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"ydht", "导航图", "mnucgrk", nullptr, true, "2004", Command::NavigationMap, "b_explorer1", OpenMode::Modeless},
    {nullptr, nullptr, "mnucgrk", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"ysjjh", "数据交换", "mnucgrk", nullptr, false, nullptr, Command::OpenForm, "b_datachange", OpenMode::Modeless},
    {"ycjzt", "创建帐套", "mnucgrk", nullptr, true, nullptr, Command::OpenForm, "b_zt", OpenMode::Modeless},
    {"yxtsd", "系统锁定", "mnucgrk", "F12", true, nullptr, Command::LockScreen, "frmLogin", OpenMode::Modal},
    {"ycght", "采购合同", "mnucgrk", nullptr, false, nullptr, Command::OpenForm, "b_ht_jh", OpenMode::Modeless},
    {"yxsht", "销售合同", "mnucgrk", nullptr, false, nullptr, Command::OpenForm, "b_ht_xs", OpenMode::Modeless},
    {"yhtprint", "合同打印", "mnucgrk", nullptr, false, nullptr, Command::OpenForm, "qm_ht_dy", OpenMode::Modal},
    {"xxsd", "销售单", "mnuxsgl", "F4", true, "2101", Command::OpenForm, "c_xs", OpenMode::Modal},
    {"yxsdxg", "销售单维护", "mnuxsgl", nullptr, true, "2104", Command::OpenForm, "c_xs_xg", OpenMode::Modeless},
    {nullptr, nullptr, "mnuxsgl", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"yxsckddy", "销售单打印", "mnuxsgl", nullptr, true, "2102", Command::OpenForm, "c_xs_dy", OpenMode::Modal},
    {"yxssh", "销售单审核", "mnuxsgl", nullptr, true, "2103", Command::OpenForm, "c_xs_sh", OpenMode::Modal},
    {nullptr, nullptr, "mnuxsgl", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"ybyx", "本月销售", "mnuxsgl", nullptr, true, "2106", Command::OpenForm, "qm_month_xs", OpenMode::Modeless},
    {"ycgjs", "采购结算", "xjs", nullptr, true, "2201", Command::OpenForm, "hsk_jh_new", OpenMode::Modeless},
    {"yxsjs", "销售结算", "xjs", nullptr, true, "2202", Command::OpenForm, "hsk_xs_new", OpenMode::Modeless},
    {"yfpgl", "发票管理", "xjs", nullptr, true, nullptr, Command::Submenu, nullptr, OpenMode::Modeless},
    {"zfpglcg", "采购发票", "yfpgl", nullptr, true, "2204", Command::OpenForm, "hsk_jh_t", OpenMode::Modeless},
    {"zfpglcgcx", "采购发票查询", "yfpgl", nullptr, true, "2208", Command::OpenForm, "qm_cw_cg_fpcx", OpenMode::Modeless},
    {"zfpglxs", "销售发票", "yfpgl", nullptr, true, "2205", Command::OpenForm, "hsk_xs_fp", OpenMode::Modeless},
    {"zfpglxscx", "销售发票查询", "yfpgl", nullptr, true, "2207", Command::OpenForm, "hsk_xs_fp_cx", OpenMode::Modal},
    {"zfpglwkfp", "未开发票", "yfpgl", nullptr, false, "2206", Command::OpenForm, "fp_wk", OpenMode::Modeless},
    {"yhskdy", "结算卡打印", "xjs", nullptr, true, "2203", Command::OpenForm, "hsk_dy", OpenMode::Modeless},
    {"xkkxh", "库卡销号", "XCKGL", nullptr, true, "2301", Command::OpenForm, "x_kkxh", OpenMode::Modal},
    {"xpdyk", "盘点盈亏", "XCKGL", nullptr, true, "2302", Command::OpenForm, "zj_yk", OpenMode::Modeless},
    {nullptr, nullptr, "XCKGL", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"ytzd", "库存调整单", "XCKGL", nullptr, true, "2310", Command::OpenForm, "zj_tzd", OpenMode::Modeless},
    {"yyk", "移库单", "XCKGL", nullptr, true, nullptr, Command::OpenForm, "qm_ykd", OpenMode::Modeless},
    {"ykp", "加工", "XCKGL", nullptr, false, "2311", Command::OpenForm, "qm_jg", OpenMode::Modeless},
    {nullptr, nullptr, "XCKGL", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"xkcbb", "库存报表", "XCKGL", nullptr, true, "2303", Command::OpenForm, "c_kc", OpenMode::Modeless},
    {"xkcmxbb", "库存明细报表", "XCKGL", nullptr, true, "2304", Command::OpenForm, "kc_zgs", OpenMode::Modeless},
    {"ykgzymxb", "可供资源明细表", "XCKGL", nullptr, true, nullptr, Command::OpenForm, "c_rkd_cx", OpenMode::Modeless},
    {"ykcfx1", "库存占用利息分析、仓储费统计", "XCKGL", nullptr, true, "2306", Command::OpenForm, "qm_kc_lx", OpenMode::Modeless},
    {nullptr, nullptr, "XCKGL", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"xxsbb", "销售报表", "XCKGL", nullptr, true, "2305", Command::OpenForm, "c_xs_z", OpenMode::Modeless},
    {"ysfx1", "销售占用利息分析、仓储费统计", "XCKGL", nullptr, true, "2307", Command::OpenForm, "qm_kc_xs_lx", OpenMode::Modeless},
    {"xjggl", "价格管理", "cwzj", nullptr, true, "2401", Command::OpenForm, "x_jggl", OpenMode::Modal},
    {"xyyzjgl", "业务资金管理", "cwzj", nullptr, true, nullptr, Command::Submenu, nullptr, OpenMode::Modeless},
    {"xsfk", "收付款", "xyyzjgl", nullptr, true, "2402", Command::OpenForm, "zj_fkd", OpenMode::Modeless},
    {"yyzf", "管理费用", "xyyzjgl", nullptr, true, "2404", Command::OpenForm, "zj_yzf", OpenMode::Modeless},
    {"xywtz", "业务台账", "cwzj", nullptr, true, "2403", Command::OpenForm, "zj_cx", OpenMode::Modeless},
    {"yjhcwsh", "进货财务审核", "cwzj", nullptr, false, nullptr, Command::OpenForm, "cw_jh_sh", OpenMode::Modal},
    {"yxscwsh", "销售财务审核", "cwzj", nullptr, false, nullptr, Command::OpenForm, "cw_xs_sh", OpenMode::Modal},
    {"yxmhs", "项目核算", "cwzj", nullptr, false, nullptr, Command::OpenForm, "c_xm_hs", OpenMode::MdiChild},
    {"yyszkcx", "应收帐款查询", "cwzj", nullptr, false, "2405", Command::OpenForm, "qm_cw_yszk", OpenMode::Modeless},
    {"yyfzkcx", "应付帐款查询", "cwzj", nullptr, false, "2406", Command::OpenForm, "qm_cw_yfzk", OpenMode::Modeless},
    {"ykszmmx", "客商帐目明细", "cwzj", nullptr, false, nullptr, Command::OpenForm, "qm_ks_zhangmu", OpenMode::Modeless},
    {"ycwsjyr", "财务数据引入", "cwzj", nullptr, false, nullptr, Command::OpenForm, "cw_pz", OpenMode::Modeless},
    {"xysyfz", "应收应付账", "cwzj", nullptr, false, nullptr, Command::Submenu, nullptr, OpenMode::Modeless},
    {"xxysz", "应收账审核", "xysyfz", nullptr, true, nullptr, Command::OpenForm, "cw_ysyf", OpenMode::Modal},
    {"xcwzjtz", "财务资金台账", "cwzj", nullptr, false, nullptr, Command::OpenForm, "cw_cx", OpenMode::Modal},
    {"ycgkpcx", "采购开票查询", "cwzj", nullptr, false, "2408", Command::OpenForm, "qm_cw_kp", OpenMode::Modeless},
    {"ykpqkcx", "销售开票查询", "cwzj", nullptr, false, "2407", Command::OpenForm, "qm_cw_kp_", OpenMode::Modeless},
    {"yjxse", "进项/销项税额估计", "cwzj", nullptr, false, "2409", Command::OpenForm, "qm_in_out_shui_pro", OpenMode::Modeless},
    {"ycwsjyc", "财务数据引出", "cwzj", nullptr, false, nullptr, Command::OpenForm, "qm_pz", OpenMode::Modeless},
    {"ykcje", "库存金额", "xbbxt", nullptr, true, "2501", Command::OpenForm, "rep_kcje", OpenMode::Modal},
    {"ymljs", "毛利计算", "xbbxt", nullptr, false, "2502", Command::OpenForm, "rep_xsml", OpenMode::Modal},
    {nullptr, nullptr, "xbbxt", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"yxsfpbb", "销售发票报表", "xbbxt", nullptr, false, "2503", Command::OpenForm, "g_cx_pro_v20", OpenMode::MdiChild},
    {"ycgfpbb", "采购发票报表", "xbbxt", nullptr, false, "2504", Command::OpenForm, "g_cg_fp", OpenMode::MdiChild},
    {"ykcrb", "库存日报", "xbbxt", nullptr, true, "2505", Command::OpenForm, "kc_rbb", OpenMode::Modeless},
    {"yxsrb", "销售日报", "xbbxt", nullptr, true, "2506", Command::OpenForm, "xs_bb", OpenMode::Modeless},
    {"yjhyb", "进货月报", "xbbxt", nullptr, true, "2509", Command::OpenForm, "qm_month_jh_bb", OpenMode::Modeless},
    {"yxsyb", "销售月报", "xbbxt", nullptr, true, "2510", Command::OpenForm, "qm_month_xs_bb", OpenMode::Modeless},
    {"ywzjgyb", "物资加工月报", "xbbxt", nullptr, false, nullptr, Command::OpenForm, "qm_jg_yb", OpenMode::Modeless},
    {"ykcwztznb", "库存商品调整年报", "xbbxt", nullptr, true, nullptr, Command::OpenForm, "zj_tzd_nb", OpenMode::Modeless},
    {nullptr, nullptr, "xbbxt", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"ybankz", "银行日记帐", "xbbxt", nullptr, true, "2514", Command::OpenForm, "qm_bank", OpenMode::Modeless},
    {"yzjfx", "资金查询", "xbbxt", nullptr, true, "2507", Command::OpenForm, "zj_jzcx", OpenMode::Modeless},
    {"yfyyb", "费用月报", "xbbxt", nullptr, true, "2513", Command::OpenForm, "qm_fybb", OpenMode::Modeless},
    {nullptr, nullptr, "xbbxt", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"ygys", "供应商", "xbbxt", nullptr, true, nullptr, Command::Submenu, nullptr, OpenMode::Modeless},
    {"zspgyyfx", "商品供应月分析", "ygys", nullptr, false, nullptr, Command::OpenForm, "crm_j_cp", OpenMode::Modal},
    {"zgysgyyfx", "供应商销售毛利分析", "ygys", nullptr, true, "2515", Command::OpenForm, "qm_xs_fx_gys", OpenMode::Modeless},
    {"ykh", "客户", "xbbxt", nullptr, true, nullptr, Command::Submenu, nullptr, OpenMode::Modeless},
    {"zkhythfx", "客户销售毛利分析", "ykh", nullptr, true, "2508", Command::OpenForm, "qm_xs_fx", OpenMode::Modeless},
    {"yndxstjbb2", "年度销售统计分析", "ykh", nullptr, false, "2511", Command::OpenForm, "qm_year_xstj", OpenMode::Modeless},
    {"yndxstjbb", "年度销售统计报表", "ykh", nullptr, true, "2512", Command::OpenForm, "qm_year_xstjfx", OpenMode::Modeless},
    {nullptr, nullptr, "xbbxt", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"yjxc", "商品进销存统计表", "xbbxt", nullptr, true, "2308", Command::OpenForm, "qm_jxc_", OpenMode::Modeless},
    {"yghjxc", "供货商商品进销存", "xbbxt", nullptr, true, "2309", Command::OpenForm, "rep_jxc_gh", OpenMode::Modeless},
    {"ycx", "物资高级查询", "xbbxt", nullptr, false, "2613", Command::OpenForm, "g_cx_pro", OpenMode::Modeless},
    {"ybmzjkh", "部门资金考核", "xkhgl", nullptr, false, nullptr, Command::OpenForm, "qm_kh_zj", OpenMode::Modeless},
    {"ybmxskh", "部门销售考核", "xkhgl", nullptr, true, "2801", Command::OpenForm, "qm_kh_xs", OpenMode::Modeless},
    {"bmrykh", "部门人员考核", "xkhgl", nullptr, true, "2802", Command::OpenForm, "qm_kh_gr", OpenMode::Modeless},
    {nullptr, nullptr, "xkhgl", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"xldxc", "领导查询", "xkhgl", nullptr, true, "2803", Command::OpenForm, "qm_ld_zjcx", OpenMode::Modeless},
    {"yywzjyeb", "用户资金余额表", "xkhgl", nullptr, true, "2804", Command::OpenForm, "kh_zj", OpenMode::Modeless},
    {"yjyhdxjllb", "经营活动现金流量表", "xkhgl", nullptr, false, nullptr, Command::OpenForm, "qm_cw_zjl", OpenMode::Modeless},
    {"xjgsz", "机构设置", "mnuxtgl", nullptr, true, "2618", Command::OpenForm, "jg_group", OpenMode::Modal},
    {"xrysz", "人员设置", "mnuxtgl", nullptr, true, "2602", Command::OpenForm, "ry_group", OpenMode::Modal},
    {"xcpsz", "产品设置", "mnuxtgl", nullptr, true, nullptr, Command::Submenu, nullptr, OpenMode::Modeless},
    {"xxcpsz", "产品设置", "xcpsz", nullptr, true, "2603", Command::OpenForm, "b_cp", OpenMode::Modal},
    {"xcpcx", "产品查询", "xcpsz", nullptr, true, "2604", Command::OpenForm, "b_cp_xg", OpenMode::MdiChild},
    {"xyhda", "用户档案", "mnuxtgl", nullptr, true, "2605", Command::OpenForm, "qm_yhda", OpenMode::Modeless},
    {"yyhzj", "用户台帐资金、发票期初", "mnuxtgl", nullptr, true, "2606", Command::OpenForm, "zj_ini", OpenMode::Modeless},
    {"yyh", "用户", "mnuxtgl", nullptr, false, nullptr, Command::OpenForm, "b_yhda", OpenMode::Modal},
    {"xxtwh", "系统维护", "mnuxtgl", nullptr, true, nullptr, Command::Submenu, nullptr, OpenMode::Modeless},
    {"yjldw", "计量单位", "xxtwh", nullptr, true, "2621", Command::OpenForm, "qm_b_dw", OpenMode::Modal},
    {"xcdwh", "产地维护", "xxtwh", nullptr, true, "2607", Command::OpenForm, "b_cd", OpenMode::Modal},
    {"xckwh", "仓库维护", "xxtwh", nullptr, true, "2608", Command::OpenForm, "b_ck", OpenMode::Modal},
    {"ypjwh", "票据维护", "xxtwh", nullptr, true, "2614", Command::OpenForm, "qm_b_pjxm", OpenMode::Modal},
    {"yfywh", "费用维护", "xxtwh", nullptr, true, "2615", Command::OpenForm, "qm_b_fyxm", OpenMode::Modal},
    {"ybank", "银行维护", "xxtwh", nullptr, true, "2617", Command::OpenForm, "qm_bank_ini", OpenMode::Modeless},
    {nullptr, nullptr, "mnuxtgl", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"yxx", "选项", "mnuxtgl", nullptr, true, "2619", Command::OpenForm, "qm_option", OpenMode::Modal},
    {"ynmpd", "年末盘点", "mnuxtgl", nullptr, true, "2609", Command::OpenForm, "Frm_inidata", OpenMode::Modal},
    {nullptr, nullptr, "mnuxtgl", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"yxtrz", "系统日志", "mnuxtgl", nullptr, true, "2620", Command::OpenForm, "qm_rz", OpenMode::Modal},
    {"yprinterset", "打印机设置", "mnuxtgl", nullptr, false, "2616", Command::OpenForm, "qm_printer", OpenMode::Modal},
    {"xqxsz", "权限设置", "mnuxtgl", nullptr, true, "2610", Command::OpenForm, "qm_all_qxgl", OpenMode::Modal},
    {"ysjbf", "数据备份", "mnuxtgl", nullptr, true, "2611", Command::OpenForm, "b_backup", OpenMode::Modeless},
    {"xini", "系统初始化", "mnuxtgl", nullptr, true, "2612", Command::OpenForm, "c_ini", OpenMode::Modal},
    {"mnuWindowCascade", "&Cascade", "mnuWindow", nullptr, true, nullptr, Command::Cascade, nullptr, OpenMode::Modeless},
    {"mnuWindowTileHorizontal", "Tile &Horizontal", "mnuWindow", nullptr, false, nullptr, Command::TileHorizontal, nullptr, OpenMode::Modeless},
    {"mnuWindowTileVertical", "Tile &Vertical", "mnuWindow", nullptr, false, nullptr, Command::TileVertical, nullptr, OpenMode::Modeless},
    {"mnuWindowArrangeIcons", "&Arrange Icons", "mnuWindow", nullptr, false, nullptr, Command::ArrangeIcons, nullptr, OpenMode::Modeless},
    {"mnuHelpContents", "&Contents", "mnuHelp", nullptr, false, nullptr, Command::HelpContents, nullptr, OpenMode::Modeless},
    {"mnuHelpSearchForHelpOn", "&Search For Help On...", "mnuHelp", nullptr, false, nullptr, Command::HelpSearch, nullptr, OpenMode::Modeless},
    {"yjsq", "计算器", "mnuHelp", nullptr, true, nullptr, Command::Calculator, nullptr, OpenMode::Modeless},
    {"yemail", "技术支持电子邮件", "mnuHelp", nullptr, true, nullptr, Command::SupportMail, nullptr, OpenMode::Modeless},
    {nullptr, nullptr, "mnuHelp", nullptr, true, nullptr, Command::Separator, nullptr, OpenMode::Modeless},
    {"mnuHelpAbout", "&A关于", "mnuHelp", nullptr, true, nullptr, Command::OpenForm, "frmAbout", OpenMode::Modal},
    {"yjcwh", "基础维护", "xtools", nullptr, true, nullptr, Command::OpenForm, "g_tname_wh", OpenMode::Modal},
    {"yzhwh", "综合维护", "xtools", nullptr, true, nullptr, Command::OpenForm, "g_wh_pro", OpenMode::Modal},
};

// The eight buttons that open a form repeat the right, form and mode of a menu row: New and the
// row xcgd both hold 2001, c_cgd and Modal. The two tables are not linked, so a change to one of
// these in a row has to be made here too, or button and menu will differ. Match them by form
// rather than caption: menukc has the tooltip 库存报表, but its 2505 and kc_rbb are those of the row
// ykcrb, 库存日报. The ie and exit buttons act through their command alone.
constexpr ToolButton kToolButtons[] = {
    {"New", "采购", "采购单", "2001", Command::OpenForm, "c_cgd", OpenMode::Modal},
    {"rkd", "入库", "入库单", "2002", Command::OpenForm, "c_rkd", OpenMode::Modeless},
    {"rygl", "人员", "人员管理", "2602", Command::OpenForm, "ry_group", OpenMode::Modal},
    {"ie", "浏览器", "ie", nullptr, Command::WebPortal, nullptr, OpenMode::Modeless},
    {"xsd", "销售", "销售单", "2101", Command::OpenForm, "c_xs", OpenMode::Modal},
    {"menukc", "库存", "库存报表", "2505", Command::OpenForm, "kc_rbb", OpenMode::Modeless},
    {"menuxs", "销售报", "销售报表", "2506", Command::OpenForm, "xs_bb", OpenMode::Modeless},
    {"menujxc", "进销存", "进销存", "2308", Command::OpenForm, "qm_jxc_", OpenMode::Modeless},
    {"menutz", "台帐", "用户台帐", "2403", Command::OpenForm, "zj_cx", OpenMode::Modeless},
    {"exit", "退出", "退出系统", nullptr, Command::Exit, nullptr, OpenMode::Modeless},
};

} // namespace

// The view covers the static table, so nothing is copied and it stays valid for the whole run; a
// caller may keep pointers to its elements.
std::span<const TopMenu> top_menus()
{
    // The span takes its length from the array type, so callers see a new row without a count to
    // update.
    return kTopMenus;
}

// Rows come in table order, which puts each submenu ahead of the rows inside it: yfpgl stands
// before zfpglcg, which names it as parent. A caller that builds menus in one pass can rely on the
// parent being there only while new rows keep to that order. Separators are rows as well, with
// neither name nor caption, so a caller must test those pointers before using them as text.
std::span<const MenuItem> menu_items()
{
    // Hidden rows are included, so a caller has to read `shown` itself. A row under a hidden
    // parent may still say true: xxysz does, while its submenu xysyfz is false.
    return kMenuItems;
}

// The buttons come in table order, from New to exit. `form` and `right` may be null, as they are
// for ie and exit, so both need a test before use.
std::span<const ToolButton> tool_buttons()
{
    // The elements are const, so a button's changing state has to be kept in the widget made from
    // it, not here.
    return kToolButtons;
}

// Looks a row up by object name, because captions repeat: 产品设置 belongs both to the submenu xcpsz
// and to the row xxcpsz inside it. The result points into the static table and must not be
// deleted. Null means that no row has the name, which is also the answer for a top menu, as those
// live in another table: xcpsz gives its row, while its parent mnuxtgl gives null.
const MenuItem *find_menu_item(const QString &name)
{
    // Separators have a null name, and a null Latin-1 string compares equal to an empty one;
    // without the `item.name` test an empty search name would return the first separator. The scan
    // ends at the first match, so a second row given a name already in use could not be reached
    // from here. Names are compared as Latin-1 and so have to stay plain ASCII, unlike the
    // captions, which are UTF-8.
    for (const MenuItem &item : kMenuItems)
        if (item.name && name == QLatin1String(item.name))
            return &item;
    // An empty name ends here too, as no row has one.
    return nullptr;
}

// Answers only whether there is something to open; rights are left to the callers. Both checks
// below share it, so a menu row and a toolbar button for the same form agree on this point.
static bool target_registered(Command command, const char *form, const FormRegistry &registry)
{
    // The command decides, not the presence of a form name: the LockScreen row names frmLogin, yet
    // it takes the default branch and the registry is not asked.
    switch (command) {
    // These two depend on a form in the registry: c_cgd for the row xcgd, b_explorer1 for the row
    // ydht. A new command that opens a registered form needs its case here; left to the default,
    // it would count as ready even with the form missing.
    case Command::OpenForm:
    case Command::NavigationMap:
        // The null test comes first, so an OpenForm row left without a form is disabled and the
        // registry is not asked for an empty name.
        return form && registry.has(QString::fromUtf8(form));
    default:
        // Submenus and separators have no target, and commands such as Cascade or Exit name no
        // form, so there is nothing whose absence could disable them.
        return true;
    }
}

// A row such as xcgd needs c_cgd in the registry and 2001 in the list. One without a right, such
// as ycjzt, depends on its form alone, and a submenu such as yfpgl, with neither, is enabled for
// everyone, even when the rows in it are all disabled. The result says nothing of visibility:
// ymljs can be enabled and still be hidden by its `shown` flag.
bool menu_item_enabled(const MenuItem &item, const QString &rightsList, const FormRegistry &registry)
{
    // Tested ahead of the right, so holding the right for a form that is not registered does not
    // enable its row.
    if (!target_registered(item.command, item.form, registry))
        return false;
    // A null right has to be settled before the conversion: it means that no right is needed,
    // while the empty string made from it would be looked for in the list.
    return !item.right || rights_contains(rightsList, QString::fromLatin1(item.right));
}

// Looks at the target only, so a button may be available where its menu row is not: with c_cgd
// registered and 2001 absent from the list, xcgd is disabled while New stays enabled. Code that
// runs a button must therefore test the right itself.
bool tool_button_available(const ToolButton &button, const FormRegistry &registry)
{
    // ie and exit take the default branch there, so they are available whatever has been
    // registered.
    return target_registered(button.command, button.form, registry);
}

} // namespace shell
