/*
 * Declares two base windows that hold the behaviour and four small classes that only bind a base
 * to a table and a form name. The bases have protected constructors, so a window is opened through
 * one of the four, which are also the types given to make_form. The table is set once at
 * construction and steers columns, rights and queries from then on.
 */
#pragma once
// The statement of a month (qm_jxc_ on qm_jxc, qm_jxc on the older jxcbb)
// with its generation, and the statement per supplier (rep_jxc_gh,
// rep_jxc_gh_).
#include "statements/generation.h"

#include "output/forms/reportwindow.h"

class QDateEdit;
class QPushButton;

namespace statements {

class StatementWindow : public output::ReportWindow {
    Q_OBJECT
public:
    void generate(); // 报表
    void query();    // 查询
    void exportRows(); // 数据导出
    void print();    // the hidden print

protected:
    StatementWindow(Table table, const QString &formName, QWidget *parent);

private:
    bool allowed(const char *right) const;
    void paintClosing();

    Table m_table;
    // m_data and m_rowDate serve generate and must lie in one month; m_month serves query and the
    // print title.
    QDateEdit *m_data, *m_rowDate, *m_month;
};

class qm_jxc_ : public StatementWindow {
    Q_OBJECT
public:
    explicit qm_jxc_(QWidget *parent = nullptr) : StatementWindow(Table::Current, QStringLiteral("qm_jxc_"), parent) {}
};

class qm_jxc : public StatementWindow {
    Q_OBJECT
public:
    explicit qm_jxc(QWidget *parent = nullptr) : StatementWindow(Table::Older, QStringLiteral("qm_jxc"), parent) {}
};

class SupplierStatement : public output::ReportWindow {
    Q_OBJECT
public:
    void toolbarClick(const QString &caption); // 查询, 导出

protected:
    SupplierStatement(Table table, const QString &formName, QWidget *parent);
    bool event(QEvent *e) override;

private:
    Table m_table;
    QDateEdit *m_month;
    // Kept between events, since activation_due receives it on each call.
    bool m_leftForBox = false;
};

class rep_jxc_gh : public SupplierStatement {
    Q_OBJECT
public:
    explicit rep_jxc_gh(QWidget *parent = nullptr) : SupplierStatement(Table::Current, QStringLiteral("rep_jxc_gh"), parent) {}
};

class rep_jxc_gh_ : public SupplierStatement {
    Q_OBJECT
public:
    explicit rep_jxc_gh_(QWidget *parent = nullptr) : SupplierStatement(Table::Older, QStringLiteral("rep_jxc_gh_"), parent) {}
};

} // namespace statements
