#pragma once
// The settlement card builder: one design for both kinds. The user finds a
// partner by its search code, ticks the partner's lines that are on no card
// and saves them as a card; the same window lists the cards, shows one with
// its lines, deletes one, and opens the month list of cards and the list of
// lines still to be settled.
#include "settlement/cards.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace output {
class ReportGrid;
}

namespace settlement {

class CardBuilder : public QDialog {
    Q_OBJECT
public:
    // Toolbar buttons and drop-down items by caption: 核算卡保存, 查询, 退出,
    // 删除, 结算单查询, 要结算的进货 / 要结算的销售.
    void command(const QString &caption);

protected:
    CardBuilder(CardKind kind, QWidget *parent);

private:
    void choosePartner(const QString &name);
    void tick(int row);
    void showTotals();
    void save();
    void listCards();
    void showCard(const QString &number);
    void deleteCard();
    void openRelated(const QString &right, const QString &form);

    CardKind m_kind;
    QString m_caption;
    QString m_partner; // the partner whose lines the candidate grid shows
    QLineEdit *m_partnerBox;
    QLineEdit *m_date;
    QComboBox *m_org;
    QLineEdit *m_amount;
    QLineEdit *m_quantity;
    QLineEdit *m_number;
    QPlainTextEdit *m_remark;
    QListWidget *m_cards;
    output::ReportGrid *m_lines;
    output::ReportGrid *m_card;
};

} // namespace settlement
