#pragma once
// The settlement card pickers of the voucher windows: an organisation, one of
// its cards with its invoice numbers and detail rows; "确认" hands the card
// number back in the current document key. cw_hsk_jh (进货核算卡) picks a
// purchase card, cw_hsk_xs (销售核算卡) a sales card.
#include "invoices/entry.h"

#include <QDialog>

class QListWidget;

namespace output {
class ReportGrid;
}

namespace invoices {

class CardPicker : public QDialog {
    Q_OBJECT
public:
    void confirm();

protected:
    CardPicker(Side side, QWidget *parent);

private:
    Side m_side;
    QListWidget *m_orgs;  // List1
    QListWidget *m_cards; // List2
    output::ReportGrid *m_detail; // M
};

class cw_hsk_jh : public CardPicker {
    Q_OBJECT
public:
    explicit cw_hsk_jh(QWidget *parent = nullptr) : CardPicker(Side::Purchase, parent) {}
};

class cw_hsk_xs : public CardPicker {
    Q_OBJECT
public:
    explicit cw_hsk_xs(QWidget *parent = nullptr) : CardPicker(Side::Sales, parent) {}
};

} // namespace invoices
