/*
 * Works out what stands between the company and a counterparty, starting from the opening balance
 * in cw_zj_ini. ledger_terms gathers the document sums for one name or for a whole unit;
 * LedgerTerms::balance reduces them to one number, and ledger_figures turns them into the texts of
 * the ledger. The three ledger_ list queries fetch the documents themselves. rebuild_balance_table
 * stores the balances of one unit in qm_yw_yeb, where balance_table and balance_unit_totals read
 * them. A counterparty without an opening row has no terms and so no balance.
 */
#include "funds/ledger.h"

#include "funds/writesupport.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"

namespace funds {

namespace {

using common::Money;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A null value becomes 0, so callers for whom "nothing found" differs from zero must test for null
// first, as ledger_terms does.
Money money(const QVariant &v)
{
    return Money::fromDouble(v.toDouble(), common::Rounding::HalfEven);
}

// One grouped sum per counterparty of the scope over its own period; the
// join starts from the opening balances, so every document table is read
// through its counterparty + date index.
struct TermSum {
    const char *join; // joined to cw_zj_ini i, with the period bound to ?
    // The aggregate to select, with its sign already turned where the term is to be positive.
    const char *value;
    // Names the member that receives the sum, so one loop in ledger_terms can serve the whole
    // table.
    Money LedgerTerms::*term;
    // Null for terms where a missing sum and a zero need not be told apart.
    bool LedgerTerms::*found;
};

// Each join holds exactly one question mark, the end date, because ledger_terms binds that first
// and the counterparty or unit second. An empty opening date is read as '', which lets the period
// start at the earliest document. Freight is split on 实际金额: an expense registered at 100 counts
// 100 while unconfirmed, and once confirmed at 90 counts 90 in the other term, so it is never in
// both.
const TermSum kTermSums[] = {
    {"c_xs x on x.购货单位 = i.用户名 and x.开单日期 >= coalesce(i.日期, '') and x.开单日期 <= ?", "sum(x.总金额)",
     &LedgerTerms::sales, nullptr},
    {"c_jh x on x.供应商 = i.用户名 and x.入库日期 >= coalesce(i.日期, '') and x.入库日期 <= ? "
     "and x.进货方式 <> '移库' and x.进货方式 <> '加工'",
     "sum(x.入库金额)", &LedgerTerms::purchases, nullptr},
    {"sksj x on x.付款单位名称 = i.用户名 and x.收款日期 >= coalesce(i.日期, '') and x.收款日期 <= ? and x.属性 = '收款'",
     "sum(x.金额)", &LedgerTerms::receipts, &LedgerTerms::receiptsFound},
    {"sksj x on x.付款单位名称 = i.用户名 and x.收款日期 >= coalesce(i.日期, '') and x.收款日期 <= ? and x.属性 = '付款'",
     "-sum(x.金额)", &LedgerTerms::payments, &LedgerTerms::paymentsFound},
    {"cw_yzf x on x.最终承担用户 = i.用户名 and x.申请日期 >= coalesce(i.日期, '') and x.申请日期 <= ? "
     "and x.费用名称 = '代垫运杂费' and x.实际金额 is null",
     "sum(x.金额)", &LedgerTerms::freightOpen, nullptr},
    {"cw_yzf x on x.最终承担用户 = i.用户名 and x.申请日期 >= coalesce(i.日期, '') and x.申请日期 <= ? "
     "and x.费用名称 = '代垫运杂费' and x.实际金额 is not null",
     "sum(x.实际金额)", &LedgerTerms::freightConfirmed, nullptr},
};

// "##.000": three decimals, no digit before the point below 1.
QString three_decimals(Money m)
{
    return common::format_number(m.toDouble(), u"##.000");
}

} // namespace

// An empty result has found unset, which first_without_opening relies on; an opening of 0 that
// exists is thus different from none. Values are located by column name, and only the first row
// counts.
Opening opening_balance(db::Connection &conn, const QString &name)
{
    const db::QueryRows rows =
        db::query_rows(conn, QStringLiteral("select 初始值, 日期 from cw_zj_ini where 用户名=?"), {name.trimmed()});
    if (rows.empty())
        return {};
    const QVariantList &row = rows.rows.first();
    return {true, row.value(rows.columns.indexOf(QStringLiteral("初始值"))).toDouble(),
            row.value(rows.columns.indexOf(QStringLiteral("日期"))).toString().trimmed()};
}

// Purchases and receipts raise the balance; sales, payments and freight lower it, so a negative
// result means the counterparty owes. Opening 100, purchases 50, sales 200, receipts 120, payments
// 30 and freight 10 give 100 + 50 - 200 + 120 - 30 - 10 = 30.
double LedgerTerms::balance(double opening) const
{
    return opening + purchases.toDouble() - sales.toDouble() + receipts.toDouble() - payments.toDouble()
           - freightOpen.toDouble() - freightConfirmed.toDouble();
}

// An empty unit selects the single name; otherwise the name is ignored and the counterparties of
// the unit are taken. One grouped query runs per term, so the number of queries does not grow with
// the number of counterparties. The keys are the names exactly as stored in cw_zj_ini.
QHash<QString, LedgerTerms> ledger_terms(db::Connection &conn, const LedgerScope &scope, const QDate &end)
{
    QHash<QString, LedgerTerms> terms;
    const QString endText = common::iso_date(end);
    const bool byName = scope.unit.isEmpty();
    const QString who = byName ? QStringLiteral("i.用户名 = ?")
                               : QStringLiteral("i.用户名 in (select 用户名称 from t_yhda where 负责分公司 = ?)");
    const QString whoValue = byName ? scope.name.trimmed() : scope.unit.trimmed();
    // Every counterparty with an opening balance has terms, documents or not.
    const db::QueryRows names =
        db::query_rows(conn, QStringLiteral("select i.用户名 as name, i.初始值 as opening from cw_zj_ini i where ") + who, {whoValue});
    for (const QVariantList &row : names.rows) {
        LedgerTerms t;
        t.opening = row.value(1).toDouble(); // an empty amount counts 0
        terms.insert(row.value(0).toString(), t);
    }
    for (const TermSum &s : kTermSums) {
        // The end date comes first in the parameters because the join stands before the where
        // clause in the text.
        const db::QueryRows sums = db::query_rows(
            conn,
            QStringLiteral("select i.用户名 as name, ") + QString::fromUtf8(s.value) + QStringLiteral(" as total from cw_zj_ini i join ")
                + QString::fromUtf8(s.join) + QStringLiteral(" where ") + who + QStringLiteral(" group by i.用户名"),
            {endText, whoValue});
        for (const QVariantList &row : sums.rows) {
            // A null sum is skipped, which leaves the term at its default and the found flag
            // unset. ledger_figures then shows an empty field rather than a zero.
            auto it = terms.find(row.value(0).toString());
            if (it == terms.end() || row.value(1).isNull())
                continue;
            it.value().*s.term = money(row.value(1));
            if (s.found)
                it.value().*s.found = true;
        }
    }
    return terms;
}

// The opening is taken from the parameter; t.opening is not read here. Figures are rounded before
// they are combined, so the results agree with the totals on display.
LedgerFigures ledger_figures(const LedgerTerms &t, double opening, double credit)
{
    LedgerFigures f;
    // The sales and purchase totals enter the formula as the three decimals they show.
    const Money sales = t.sales.rounded(3, common::Rounding::HalfEven);
    const Money purchases = t.purchases.rounded(3, common::Rounding::HalfEven);
    f.sales = three_decimals(sales);
    f.purchases = three_decimals(purchases);
    f.receivable = (sales - purchases).toPlainText();
    // Empty text means there was no such document with an amount; receipts that cancel out still
    // show their zero.
    f.receipts = t.receiptsFound ? t.receipts.toPlainText() : QString();
    f.payments = t.paymentsFound ? t.payments.toPlainText() : QString();
    const Money net = t.receipts - t.payments;
    f.net = net.toPlainText();
    f.freight = t.freight().toPlainText();
    // With receipts 120, payments 30, sales 200, purchases 50, opening 100, credit 500 and freight
    // 10: net is 90, and 90 - 150 + 100 + 500 - 10 = 530 is available.
    const Money available = (net - (sales - purchases) + Money::fromDouble(opening, common::Rounding::HalfEven)
                             + Money::fromDouble(credit, common::Rounding::HalfEven) - t.freight())
                                .rounded(3, common::Rounding::HalfEven);
    f.available = available.toPlainText();
    // Taking the credit off again leaves the plain balance, 530 - 500 = 30 in the example above,
    // the same as LedgerTerms::balance gives for those sums.
    const Money finalBalance = available - Money::fromDouble(credit, common::Rounding::HalfEven);
    f.finalBalance = QStringLiteral("( ") + common::format_number(finalBalance.toDouble(), u"#.00")
                     + QStringLiteral(" )  ") + u("元");
    return f;
}

// from is bound just as it is passed and compared as text, so it must have the same ISO form as
// the stored dates. Both ends are included, as in the sales term.
db::QueryRows ledger_sales(db::Connection &conn, const QString &name, const QString &from, const QDate &to)
{
    return db::query_rows(conn,
                          QStringLiteral("select * from v_xs where 购货单位=? and 开单日期>=? and 开单日期<=? "
                                         "order by 开单日期, 销售调拨单号, 分录id"),
                          {name.trimmed(), from, common::iso_date(to)});
}

// Leaves out the same two kinds as the purchase term of kTermSums; the two must change together,
// or the listed rows no longer explain the total.
db::QueryRows ledger_purchases(db::Connection &conn, const QString &name, const QString &from, const QDate &to)
{
    return db::query_rows(conn,
                          QStringLiteral("select * from v_c_jh_rk where 供应商=? and 入库日期>=? and 入库日期<=? "
                                         "and 进货方式<>'移库' and 进货方式<>'加工' order by 入库日期, 进货号"),
                          {name.trimmed(), from, common::iso_date(to)});
}

// Receipts and payments come in one list, with 属性 telling them apart; the dates follow the same
// limits as the two sums.
db::QueryRows ledger_documents(db::Connection &conn, const QString &name, const QString &from, const QDate &to)
{
    return db::query_rows(conn,
                          QStringLiteral("select 收款日期,属性,款项用途,票据种类,票据号,金额,收款机构名称,委托代收单位,"
                                         "收据性质,备注摘要 from sksj where 付款单位名称=? and 收款日期>=? and "
                                         "收款日期<=? order by 收款日期, 收款单号"),
                          {name.trimmed(), from, common::iso_date(to)});
}

// Takes the delivered quantity when it is above 0 and the fallback otherwise: delivered 0 with
// fallback 12 counts 12, delivered 10 with fallback 12 counts 10. A column name not in the result
// gives index -1, for which value returns an empty variant, so it counts as 0.
double listed_quantity(const db::QueryRows &rows, const QString &delivered, const QString &fallback)
{
    const qsizetype d = rows.columns.indexOf(delivered), f = rows.columns.indexOf(fallback);
    Money total;
    for (const QVariantList &row : rows.rows) {
        const double q = row.value(d).toDouble();
        total += Money::fromDouble(q > 0 ? q : row.value(f).toDouble(), common::Rounding::HalfEven);
    }
    return total.toDouble();
}

QStringList balance_units(db::Connection &conn)
{
    QStringList units;
    for (const QVariantList &row : db::query_rows(conn, QStringLiteral("select 机构名称 from t_jgsz order by 机构名称")).rows)
        units << row.value(0).toString().trimmed();
    return units;
}

// The names come back trimmed, and rebuild_balance_table looks them up in the terms by this
// trimmed form.
QStringList unit_counterparties(db::Connection &conn, const QString &unit)
{
    QStringList names;
    for (const QVariantList &row :
         db::query_rows(conn, QStringLiteral("select distinct 用户名称 from t_yhda where 负责分公司=? order by 用户名称"),
                        {unit.trimmed()})
             .rows)
        names << row.value(0).toString().trimmed();
    return names;
}

// An empty unit is refused before anything is deleted. Counterparties without an opening balance
// do not stop the rebuild: the others are stored, and the names left out are reported in the
// outcome's text.
db::Outcome rebuild_balance_table(db::Connection &conn, const QString &unitText, const QDate &cutoff,
                                  const QString &user, const QString &ownOrganisation)
{
    const QString unit = unitText.trimmed();
    if (unit.isEmpty())
        return db::Outcome::refused(u(kBalanceNoUnit), QStringLiteral("系统提示"));
    QStringList missing;
    db::Outcome r = run_rebuild(conn, {QStringLiteral("qm_yw_yeb")}, [&] {
        const QHash<QString, LedgerTerms> terms = ledger_terms(conn, {.unit = unit}, cutoff);
        // Deletes the unit's rows whatever their cutoff date, so the table holds one cutoff per
        // unit after a rebuild.
        conn.execute(QStringLiteral("delete from qm_yw_yeb where cfgs=?"), {unit});
        const QString cut = common::iso_date(cutoff);
        for (const QString &name : unit_counterparties(conn, unit)) {
            const auto it = terms.constFind(name);
            if (it == terms.constEnd()) {
                // The own organisation is expected to have no opening balance, so it is passed
                // over without a message.
                if (name != ownOrganisation.trimmed())
                    missing << name + u(kBalanceNoOpening);
                continue;
            }
            execute_one_row(conn,
                            QStringLiteral("insert into qm_yw_yeb (cname, drq, mzj, cuser, cfgs) values (?, ?, ?, ?, ?)"),
                            {name, cut, it.value().balance(it.value().opening), user.trimmed(), unit});
        }
        return db::Outcome::done();
    });
    // The list of names replaces only a successful outcome; a failure is returned as it is, so its
    // own message is not lost.
    if (r.ok() && !missing.isEmpty())
        return db::Outcome::done(missing.join(QLatin1Char('\n')), u("系统提示！"));
    return r;
}

// Reads the stored rows; with allUnits set the unit is ignored and the rows are sorted by cutoff
// date, then unit.
db::QueryRows balance_table(db::Connection &conn, const QString &unit, bool allUnits)
{
    const QString select =
        QStringLiteral("select cname as 用户,mzj as 余额,drq as 截至日期,cfgs as 分公司 from qm_yw_yeb");
    if (allUnits)
        return db::query_rows(conn, select + QStringLiteral(" order by drq, cfgs, cname"));
    return db::query_rows(conn, select + QStringLiteral(" where cfgs=? order by drq, cname"), {unit.trimmed()});
}

// Adds up a unit's rows without looking at their date, which gives a sum at one cutoff because a
// rebuild leaves no older rows of that unit behind.
db::QueryRows balance_unit_totals(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select cfgs as 公司, sum(mzj) as 余额 from qm_yw_yeb group by cfgs order by cfgs"));
}

// Stops at the first name that lacks an opening balance; an empty result means that none does, or
// that the list was empty.
QString first_without_opening(db::Connection &conn, const QStringList &names)
{
    for (const QString &name : names) {
        if (!opening_balance(conn, name).found)
            return name.trimmed();
    }
    return {};
}

} // namespace funds
