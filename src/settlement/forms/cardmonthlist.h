#pragma once
// The card month list: the rows of the kind's card view, all of them or one
// month's, with the totals row; export, the card's voucher or statement by
// double click, and "结算发票", which copies the cards' invoice numbers onto
// their lines. The full list is read again whenever the user comes back to
// the window from another of the program's windows.
#include "settlement/cards.h"

#include "output/forms/reportwindow.h"

class QDateEdit;
class QLabel;

namespace settlement {

class CardMonthList : public output::ReportWindow {
    Q_OBJECT
public:
    // Toolbar buttons by caption: 查询, 结算发票, 导出, 退出.
    void toolbarClick(const QString &caption);
    // What coming back to the window does: the full list, the picker on today.
    void activate();

protected:
    CardMonthList(CardKind kind, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void copyInvoiceNumbers();

    CardKind m_kind;
    QLabel *m_heading;
    QDateEdit *m_month;
    bool m_shown = false;
    bool m_left = false; // the user went to another window of the program
};

} // namespace settlement
