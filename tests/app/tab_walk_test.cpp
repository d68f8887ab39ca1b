// Every window walked with Tab and Shift+Tab, the keys sent to the focused
// widget only, as a clerk who never touches the mouse walks it: the focus
// starts where Tab can leave, leaves every grid and box of several lines,
// reaches every enabled control and comes round again; the entry windows go
// in their reading order (the one their design gives, where it gives one),
// and each box there is named by the label a clerk reads it by. A pick
// list moves the focus on to the next control of that order, and Esc on it
// returns to its box.
#include "account_set_fixture.h"
#include "app/catalogues.h"

#include "platform/gui/droplist.h"
#include "shell/appstate.h"
#include "kit/formregistry.h"
#include "shell/forms/frmmain.h"
#include "kit/keys.h"
#include "shell/startup.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The entry windows, each with its Tab order from where the focus starts
// (Tab on the last goes back to the first): a box or button by its name, a
// grid or list by its object name. Controls that are off (修改 before an
// order is loaded) or hidden (a list's grid behind its entry panel) are not
// reached.
const struct {
    const char *form;
    const char *order;
} kEntryWindows[] = {
    {"c_cgd", "供应商|产品名称|产品编码|分公司|采购性质|质保书号|合同号|发货日期|规格|型号|材质|颜色|等级|数量|件数|价格|计量单位|运费|产地|进货人员|生产日期|M|保存|退出|删除|修改|刷新|打印|杂费|备注"},
    {"c_rkd", "实收数量|实收件数|入库日期|库位编号|入库员|仓库|确认|件重|打印|删除|修改查询|退出|M|进货卡号|供应商|产品名称|产品编码|采购数量|规格"},
    {"qm_rkd_jg", "产品编码|产地|规格（查询）|查询|定价|M|进货号|进货价格（当前库存）|进货价格|产品名称|规格|材质|颜色|核实价格"},
    {"b_ht_jh", "M|M1|审核（一）|审核（二）|制单|供方|订货单位|签订日期|签订地点|销合同编号|质量标准|交提货地点、方式|验收标准|结算方式|违约责任|解决合同纠纷的方式|其他约定事项"},
    {"c_xs", "产品名称|规格|查询|保存|清除|退出|M|用户名称|销售类别|付款方式|业务员|件重ID|开单日期|有效日期|不开票|m1"},
    {"c_xs_sh", "销售调拨单号（查询）|查询|审核|退出|销售数量|实发数量|实发件数|产品名称|规格型号|材质|销售调拨单号|分id|库单号|颜色|运费|吊费|M"},
    {"c_xs_xg", "删除|作废|退出|销售单号|进货单号|调拨数量|实发数量|M1"},
    {"x_jggl", "进货号|进货价格|产品名称|规格|材质|颜色|当前库存|销售价格|产品编码|产地|规格（查询）|价格加价|修改价格|查询|定价|批量加价|批量修改|M"},
    {"b_ht_xs", "M|M1|审核（一）|审核（二）|制单|供方|订货单位|签订日期|签订地点|销合同编号|质量标准|交提货地点、方式|验收标准|结算方式|违约责任|解决合同纠纷的方式|其他约定事项"},
    {"hsk_jh_new", "结算单位|日期|M3|入库金额|入库数量|备注|核算卡号|L|M|核算卡保存|查询|退出|结算操作"},
    {"hsk_xs_new", "结算单位|日期|M3|销售金额|销售数量|备注|核算卡号|L|M|核算卡保存|查询|退出|结算操作"},
    {"hsk_jh_t", "供应商|M1|进货核算卡号|入库单|财务审核|M|发票序号|发票操作|发票填写|应开合计金额|未开票金额|M2|发票保存|刷新|查询|退出|财务审核"},
    {"hsk_xs_fp", "全部|财务审核后的核算单|查询|保存|刷新|退出|客户|List|发票号|发票价格|发票数量|发票含税金额|销项税额|结算号|调拨单号|开票人|发票区间|结算销售清单|M|未开金额|M1|发票操作|财务审核|发票序号|备注"},
    {"zj_fkd", "保存|修改|刷新|导出|查询|退出|日期|至|客户|收付类型|收付款申请单|收付单位|收付款日期|P 票据种类|经办人|H 票据号|收付款机构|J 金额|银行|...|Y 款项用途|承兑到期日|备注摘要"},
    {"zj_yzf", "费用保存|刷新|显示|查询|运费确认|退出|收款|记帐人员|申请机构|申请日期|费用名称|相关单据|单据号|重量|运输起点|运输终点|单价|金额|承担机构|最终承担用户|简要说明|银行|..."},
    {"zj_yzf_1", "M|费用登记号|实际金额|金额|保存"},
    {"zj_ini", "用户单位|年初金额|输入日期|备注|确认|退出|qt_tabwidget_tabbar"},
    {"qm_ykd", "产品（查询）|规格（查询）|保存|查询|移库确认|退出|M|产品|规格|材质|进货号|移库数量|颜色|M1"},
    {"qm_ykd_sh", "删除|打印|退出|M|移库号|原进货号|部门|数量|件数|新进货号|保存"},
    {"qm_jg", "规格（查询）|产品（查询）|查询|保存|确认|退出|M|产品|编码|规格|材质|颜色|等级|进货号|供应商|数量|加工单位|加工费用|加工产品|加工规格|加工材质|加工颜色|加工等级|经办人|制单日期|提货日期|申请部门|加工要求|M1|加工序号|进货号（加工单）|数量（加工单）|打印|删除"},
    {"qm_jg_sh", "M|保存|删除|打印|退出|加工号（打印）|加工号|原进货号|部门|数量|件数|新进货号|产品|规格|材质|颜色|编码|等级"},
    {"x_kkxh", "销号|刷新|退出|部门|入库单号|当前库存|已销卡的库卡查询|取消销卡|M"},
    {"cw_pz", "M|M1|结算方式|供应商|结算号|用户|审核（一）|审核（二）|制单|入库单入帐|销售调拨单入帐|进货核算卡入帐|销售核算卡入帐|系统生成凭证|clr|凭证字|...|部门信息|日期|凭证号|业务日期|附件数|序号"},
    {"Frm_inidata", "物资代码|物资名称|规格|材质|等级|年初数|颜色|报表日期|累计进货数|累计销售数|供货单位|分公司|保存|修改|删除|打印|清屏|退出|M"},
    {"jg_group", "机构名称|机构性质|机构说明|保存|刷新|退出|M"},
    {"ry_group", "姓名|登录号|密码|机构名称|系统权限|>|<|系统权限|增加|刷新|退出|M"},
    {"qm_yhda_xg", "用户编码|用户名称|检索码|用户简称|电子信箱|单位法人|性质|邮编|地址|开户银行|帐号|税号|备注|联系电话|负责分公司|期初日期|期初余款|应收限额|日期|修改|退出"},
};

// The control the focus is in: a combo box's or a date box's own line edit
// stands for its box, a cell's editor for its grid.
QWidget *control_of(QWidget *focus)
{
    for (QWidget *p = focus; p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QAbstractItemView *>(p)
            || qobject_cast<QPlainTextEdit *>(p) || qobject_cast<QTextEdit *>(p))
            return p;
    return focus;
}

// What a screen reader says a control is: its name, a button's caption; a
// grid or list by its object name.
QString name_of(QWidget *w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty())
        return button->text();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The controls Tab must reach: shown, enabled, taking the focus by Tab.
QList<QWidget *> controls_of(QWidget *window)
{
    QList<QWidget *> all;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
            && control_of(w) == w)
            all << w;
    return all;
}

struct Walk {
    QList<QWidget *> cycle; // from the first focus round to it again
    QString fault;          // empty when the walk came round
};

bool inside(const QWidget *window, const QWidget *w)
{
    return w && (w == window || window->isAncestorOf(w));
}

// From the focus the window opened with (Tab first when it opened with the
// focus on its frame, as an MDI child does) round to it again.
Walk walk(QWidget *window, bool forward)
{
    Walk w;
    const auto tab = [forward] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    };
    if (QApplication::focusWidget() == window)
        tab();
    QWidget *first = control_of(QApplication::focusWidget());
    if (!inside(window, first) || first == window) {
        w.fault = QStringLiteral("no focus in the window");
        return w;
    }
    w.cycle << first;
    const int limit = 3 * int(controls_of(window).size()) + 10;
    for (int i = 0; i < limit; ++i) {
        tab();
        QWidget *now = control_of(QApplication::focusWidget());
        if (now == first)
            return w;
        if (!inside(window, now)) {
            w.fault = QStringLiteral("Tab left the window for ") + (now ? name_of(now) : QStringLiteral("nothing"));
            return w;
        }
        if (now == w.cycle.last()) {
            w.fault = QStringLiteral("Tab stays in ") + name_of(now);
            return w;
        }
        if (w.cycle.contains(now)) {
            w.fault = QStringLiteral("Tab goes round without the first control from ") + name_of(now);
            return w;
        }
        w.cycle << now;
    }
    w.fault = QStringLiteral("Tab never comes round");
    return w;
}

QStringList names(const QList<QWidget *> &controls)
{
    QStringList out;
    for (QWidget *w : controls)
        out << name_of(w);
    return out;
}

// A box is named, by the label a clerk reads it by where it has one (and
// after it, in brackets, what tells it from a box whose label reads the
// same); a button says its caption or its name.
QString naming_fault(QWidget *box)
{
    if (auto *button = qobject_cast<QAbstractButton *>(box))
        return button->text().isEmpty() && button->accessibleName().isEmpty() ? QStringLiteral("a button without a name")
                                                                               : QString();
    const bool isBox = qobject_cast<QLineEdit *>(box) || qobject_cast<QComboBox *>(box)
                       || qobject_cast<QAbstractSpinBox *>(box) || qobject_cast<QPlainTextEdit *>(box)
                       || qobject_cast<QTextEdit *>(box);
    if (!isBox)
        return {};
    const QString said = box->accessibleName();
    if (said.isEmpty())
        return QStringLiteral("no name");
    for (QLabel *label : box->window()->findChildren<QLabel *>()) {
        const QString read = shell::kit::label_name(label->text());
        if (label->buddy() == box && said != read
            && !(said.startsWith(read + QChar(0xFF08)) && said.endsWith(QChar(0xFF09))))
            return QStringLiteral("named \"%1\", its label reads \"%2\"").arg(said, read);
    }
    return {};
}

class TabWalk : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        forms.clear();
        shell::create_settings_key();
        for (const shell::FormCatalogue &catalogue : app::kFormCatalogues)
            forms.add(catalogue.forms());
        main = std::make_unique<shell::frmmain>();
        main->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        main->show();
    }
    void TearDown() override
    {
        forms.closeAll();
        main.reset();
        forms.clear();
        AccountSetTest::TearDown();
    }

    // The window as its opener opens it (a modal one without its loop), active.
    QWidget *open(const shell::FormEntry &row)
    {
        const shell::OpenMode mode = row.mode == shell::OpenMode::Modal ? shell::OpenMode::Modeless : row.mode;
        QWidget *w = forms.open(QString::fromLatin1(row.name), mode);
        if (!w)
            return nullptr;
        // An MDI child is walked inside its frame.
        QWidget *window = qobject_cast<QMdiSubWindow *>(w->parentWidget()) ? w->parentWidget() : w->window();
        QApplication::setActiveWindow(w->window());
        QApplication::processEvents();
        return window;
    }

    // Every catalogued window opened in turn, visited, and closed.
    void every_window(const std::function<void(const QString &name, QWidget *window)> &visit)
    {
        for (const shell::FormCatalogue &catalogue : app::kFormCatalogues)
            for (const shell::FormEntry &row : catalogue.forms()) {
                const QString name = QString::fromLatin1(row.name);
                QWidget *window = open(row);
                if (!window)
                    continue;
                visit(name, window);
                forms.close(name);
                QApplication::processEvents();
            }
    }

    shell::FormRegistry &forms = shell::FormRegistry::instance();
    std::unique_ptr<shell::frmmain> main;
};

TEST_F(TabWalk, EveryWindowLetsTabLeaveEachControlAndReachEveryOne)
{
    QStringList faults;
    int windows = 0;
    every_window([&](const QString &name, QWidget *window) {
        ++windows;
        if (controls_of(window).isEmpty())
            return; // a picture to look at: nothing to walk
        const Walk forth = walk(window, true);
        if (!forth.fault.isEmpty())
            faults << name + QStringLiteral(": ") + forth.fault;
        for (QWidget *c : controls_of(window))
            if (!forth.cycle.contains(c))
                faults << name + QStringLiteral(": Tab never reaches ") + name_of(c);
        const Walk back = walk(window, false);
        QList<QWidget *> reversed(forth.cycle.rbegin(), forth.cycle.rend());
        if (!reversed.isEmpty())
            reversed.prepend(reversed.takeLast());
        if (!back.fault.isEmpty() && forth.fault.isEmpty())
            faults << name + QStringLiteral(": Shift+Tab: ") + back.fault;
        if (back.fault.isEmpty() && forth.fault.isEmpty() && back.cycle != reversed)
            faults << name + QStringLiteral(": Shift+Tab goes ") + names(back.cycle).join(QStringLiteral(" > "))
                          + QStringLiteral(", Tab ") + names(forth.cycle).join(QStringLiteral(" > "));
    });
    EXPECT_GT(windows, 0);
    EXPECT_EQ(faults.join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(TabWalk, EntryWindowsGoInReadingOrderWithEveryBoxNamed)
{
    for (const auto &entry : kEntryWindows) {
        SCOPED_TRACE(entry.form);
        const shell::FormEntry *row = forms.entry(QString::fromLatin1(entry.form));
        ASSERT_NE(row, nullptr);
        QWidget *window = open(*row);
        ASSERT_NE(window, nullptr);
        const Walk forth = walk(window, true);
        EXPECT_EQ(forth.fault.toStdString(), "");
        EXPECT_EQ(names(forth.cycle).join(QLatin1Char('|')).toStdString(), entry.order);
        QStringList unnamed;
        for (QWidget *c : forth.cycle)
            if (const QString fault = naming_fault(c); !fault.isEmpty())
                unnamed << c->objectName() + QStringLiteral(": ") + fault;
        EXPECT_EQ(unnamed.join(QLatin1Char('\n')).toStdString(), "");
        forms.close(QString::fromLatin1(entry.form));
        QApplication::processEvents();
    }
}

// The pick lists of the entry windows, from the control a clerk drops
// each from (a box by Enter, 收付款's "..." by Enter): the first match is
// picked by Enter alone, into the box named, and the focus moves on to the
// next control of the Tab order; Esc on the list returns to where it
// dropped from.
const struct {
    const char *form;
    const char *from; // the control the list drops from, by its name
    const char *typed;
    const char *filled; // the box the pick fills, and its text then
    const char *text;
    const char *next; // the control the focus moves on to
} kPicks[] = {
    {"zj_fkd", "收付单位", "hd", "收付单位", "华东钢厂", "收付款日期"},
    {"zj_fkd", "收付款机构", "zgs", "收付款机构", "总公司", "J 金额"},
    {"zj_fkd", "...", "", "银行", "工行城西", "Y 款项用途"},
    {"zj_fkd", "客户", "df", "客户", "东方客户", "收付类型"}, // 收款: the customers
    {"c_cgd", "供应商", "hd", "供应商", "华东钢厂", "产品名称"},
    {"c_cgd", "产品名称", "lw", "产品名称", "螺纹钢", "分公司"}, // past 产品编码, filled by the pick
    {"c_cgd", "产地", "as", "产地", "鞍山", "进货人员"},
    {"c_xs", "用户名称", "df", "用户名称", "东方客户", "销售类别"},
    {"c_xs", "产品名称", "lw", "产品名称", "螺纹钢", "规格"},
};

TEST_F(TabWalk, APickMovesOnInTheTabOrderAndEscReturnsToItsBox)
{
    const auto u8 = [](const char *s) { return QString::fromUtf8(s); };
    // Two matches of each search: Enter alone picks the first.
    const char *const counterparties[][4] = {
        {"华东钢厂", "0001000001", "hdgc", "上"}, {"华东钢厂二", "0001000002", "hdgc2", "上"},
        {"东方客户", "0001000003", "dfkh", "外"}, {"东方客户二", "0001000004", "dfkh2", "外"},
        {"总公司", "0001000005", "zgs", "内"},
    };
    for (const auto &c : counterparties)
        conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, ?)"),
                       {u8(c[0]), u8(c[1]), u8(c[2]), u8(c[3])});
    conn().execute(QStringLiteral("insert into pc_cp (名称, 编码, jc, 属性) values (?, ?, ?, 1), (?, ?, ?, 1)"),
                   {u8("螺纹钢"), u8("1.01.001.0001"), u8("lwg"), u8("螺纹钢二"), u8("1.01.001.0002"), u8("lwg2")});
    conn().execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?), (?, ?)"),
                   {u8("鞍山"), u8("as"), u8("鞍山二"), u8("as2")});
    conn().execute(QStringLiteral("insert into qm_bank (bh, bank) values ('1', ?), ('2', ?)"), {u8("工行城西"), u8("农行")});
    shell::app().productCodeLength = 13; // "1.01.001.0001"

    const auto focused = [] { return control_of(QApplication::focusWidget()); };
    const auto control = [](QWidget *window, const QString &name) -> QWidget * {
        for (QWidget *w : controls_of(window))
            if (name_of(w) == name)
                return w;
        return nullptr;
    };
    for (const auto &pick : kPicks) {
        const QString form = u8(pick.form);
        SCOPED_TRACE(std::string(pick.form) + " " + pick.from);
        for (const bool escape : {false, true}) {
            QWidget *window = open(*forms.entry(form));
            ASSERT_NE(window, nullptr);
            QWidget *from = control(window, u8(pick.from));
            ASSERT_NE(from, nullptr);
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(focused(), QString::fromLatin1(pick.typed));
            QTest::keyClick(focused(), Qt::Key_Return);
            auto *list = qobject_cast<platform::DropList *>(QApplication::focusWidget());
            ASSERT_NE(list, nullptr) << "no list took the focus";
            ASSERT_GE(list->count(), 1);
            QTest::keyClick(list, escape ? Qt::Key_Escape : Qt::Key_Return);
            EXPECT_FALSE(list->isVisible());
            if (escape) {
                EXPECT_EQ(name_of(focused()).toStdString(), pick.from);
            } else {
                EXPECT_EQ(name_of(focused()).toStdString(), pick.next);
                auto *filled = qobject_cast<QLineEdit *>(control(window, u8(pick.filled)));
                ASSERT_NE(filled, nullptr);
                EXPECT_EQ(filled->text().toStdString(), pick.text);
            }
            forms.close(form);
            QApplication::processEvents();
        }
    }
}

// A tick that chooses what a window shows or how it works is no input to
// keep; one that a document holds is.
TEST_F(TabWalk, OnlyATickADocumentHoldsIsInputToKeep)
{
    const struct {
        const char *form;
        const char *check;
        bool kept;
    } ticks[] = {
        {"b_cp", "刷新", false},
        {"hsk_xs_fp", "全部", false},
        {"zj_yzf", "收款", false},
        {"c_xs", "不开票", true},
    };
    for (const auto &tick : ticks) {
        SCOPED_TRACE(tick.form);
        const QString form = QString::fromLatin1(tick.form);
        QWidget *window = open(*forms.entry(form));
        ASSERT_NE(window, nullptr);
        QAbstractButton *check = nullptr;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            if (b->isCheckable() && b->text().trimmed() == QString::fromUtf8(tick.check))
                check = b;
        ASSERT_NE(check, nullptr);
        check->setFocus(Qt::TabFocusReason);
        QTest::keyClick(check, Qt::Key_Space);
        EXPECT_EQ(shell::kit::holds_unsaved_input(check->window()), tick.kept);
        forms.close(form);
        QApplication::processEvents();
    }
}

// Every box of every window, on each page of its tab controls, is named for
// a screen reader by its own label: the name the reader is given (for a
// combo box on Linux, Qt's own would be its value) is one it has, neither
// the value it shows, nor a title it shares with the boxes beside it, nor
// the name of another box shown with it.
TEST_F(TabWalk, EveryBoxOfEveryWindowIsNamedByItsOwnLabel)
{
    conn().execute(QStringLiteral("insert into t_rybm (人员名称) values (?)"), {QStringLiteral("李四")});
    QStringList faults;
    const auto boxes_of = [](QWidget *window) {
        QList<QWidget *> out;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible() && control_of(w) == w
                && (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                    || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)))
                out << w;
        return out;
    };
    const auto value_of = [](QWidget *box) {
        if (auto *combo = qobject_cast<QComboBox *>(box))
            return combo->currentText();
        if (auto *edit = qobject_cast<QLineEdit *>(box))
            return edit->text();
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(box))
            return spin->text();
        return QString();
    };
    const auto spoken = [](QWidget *box) {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(box);
        return reader ? reader->text(QAccessible::Name) : QString();
    };
    const auto check = [&](const QString &form, QWidget *window) {
        const QList<QWidget *> boxes = boxes_of(window);
        for (QWidget *box : boxes) {
            const QString said = spoken(box);
            const QString where = form + QStringLiteral(": ") + box->objectName() + QStringLiteral(" ");
            QString fault;
            if (said.isEmpty())
                fault = QStringLiteral("has no name");
            else if (said == value_of(box).trimmed())
                fault = QStringLiteral("is read by its value \"%1\"").arg(said);
            else if (said != box->accessibleName())
                fault = QStringLiteral("is read as \"%1\", named \"%2\"").arg(said, box->accessibleName());
            for (QWidget *other : boxes)
                if (fault.isEmpty() && other != box && spoken(other) == said)
                    fault = QStringLiteral("is named \"%1\" as %2 is").arg(said, other->objectName());
            for (QWidget *p = box->parentWidget(); fault.isEmpty() && p && p != window; p = p->parentWidget())
                if (auto *group = qobject_cast<QGroupBox *>(p); group && shell::kit::label_name(group->title()) == said) {
                    const auto sharing = std::count_if(boxes.cbegin(), boxes.cend(), [&](QWidget *other) {
                        return other != box && other->accessibleName() == said && group->isAncestorOf(other);
                    });
                    if (sharing > 0)
                        fault = QStringLiteral("is named \"%1\", its group's title, as %2 more").arg(said).arg(sharing);
                }
            if (!fault.isEmpty() && !faults.contains(where + fault))
                faults << where + fault;
        }
    };
    every_window([&](const QString &name, QWidget *window) {
        check(name, window);
        for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                check(name, window);
            }
    });
    EXPECT_EQ(faults.join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
