#pragma once
// The contract sheet: parties, clauses, goods lines with amounts and the
// totals strip with the amount in capitals. One design for both sides; a
// side only declares its caption and the counterparty kinds it looks up.
#include "purchasing/contractsheet.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QListWidget;
class QTableWidget;

namespace platform {
class FlexGrid;
}

namespace shell::kit {
class WrapText;
}

namespace purchasing {

class ContractSheet : public QDialog {
    Q_OBJECT
public:
    void hj();
    void clr();

protected:
    ContractSheet(const ContractSide &side, QWidget *parent);
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    enum class PickMode { None, Seller, Buyer, Product };

    void activate();
    void lookupParty(int box);
    void pick(const QString &entry);
    void openEditor(const QString &typed);
    void closeEditor();
    void editorEnter();
    QStringList columnTexts(int column) const;
    void setBoxText(int box, const QString &text);

    ContractSide m_side;
    // Text(0)..Text(10): a one-line box, or a box of several lines that wraps.
    QLineEdit *m_text[11] = {};
    shell::kit::WrapText *m_wrapped[11] = {};
    QLineEdit *m_signature[3];
    QDateEdit *m_date;
    platform::FlexGrid *m_grid;
    QTableWidget *m_totals;
    QListWidget *m_list;
    QLineEdit *m_editor;
    QWidget *m_bar;
    int m_editRow = 0;
    int m_editCol = 0;
    PickMode m_mode = PickMode::None;
};

} // namespace purchasing
