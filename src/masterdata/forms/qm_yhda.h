#pragma once
// The counterparty list: suppliers, customers or all, a search by search
// code, the opening data, and the way into the card, deletion and export.
// Shown modally it is also the counterparty picker: the current document key
// holds the code of the row last chosen for the card.
#include "masterdata/counterparty.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace output {
class ReportGrid;
}

namespace masterdata {

class qm_yhda : public QWidget {
    Q_OBJECT
public:
    explicit qm_yhda(QWidget *parent = nullptr);

    void showView(CounterpartyView view);
    void search();
    void showOpeningData();
    void openForChange();
    void addCounterparty();
    void deleteCounterparty();
    void exportGrid();
    void rowClicked(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void toolbarClick(const QString &text);
    void showList(const std::function<db::QueryRows(db::Connection &)> &query);

    QRadioButton *m_option[3];
    QCheckBox *m_opening;
    QLineEdit *m_search;
    QComboBox *m_kind;
    QLineEdit *m_code;
    output::ReportGrid *m_grid;
    bool m_openingView = false;
};

} // namespace masterdata
