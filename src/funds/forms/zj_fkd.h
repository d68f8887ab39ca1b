#pragma once
// The receipt and payment window: the entry panel of one document and, in
// its place, the list of a date range with its net total.
#include "funds/receipts.h"

#include <QDialog>
#include <array>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace output {
class ReportGrid;
}

namespace funds {

class zj_fkd : public QDialog {
    Q_OBJECT
public:
    explicit zj_fkd(QWidget *parent = nullptr);

    // The counterparty picked for the name in 收付单位; empty when none.
    QString picked() const { return m_picked; }

private:
    void buildControls();
    void fillLists();
    void toolbar(const QString &button);
    void pick(const QString &name);
    void nameEdited();

    ReceiptEntry readEntry() const;
    void save();
    void fkd_clr();
    void toggleList();

    std::array<QLineEdit *, 9> m_text{}; // Text(0)..Text(8); Text(3) is m_remark
    QPlainTextEdit *m_remark = nullptr;
    std::array<QComboBox *, 7> m_combo{}; // Combo(0)..Combo(3), Combo(6)
    QComboBox *m_kindFilter = nullptr;    // Combo1
    QDateEdit *m_from = nullptr;          // DTPicker1
    QDateEdit *m_to = nullptr;            // DTPicker2
    QStackedWidget *m_views = nullptr;    // Picture1 or the grid
    QWidget *m_panel = nullptr;
    output::ReportGrid *m_grid = nullptr;
    QLabel *m_total = nullptr;            // Label1
    QString m_caption;
    QString m_picked;
};

} // namespace funds
