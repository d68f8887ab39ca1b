#pragma once
// 过滤条件: composes the condition of an invoice report and its column
// choice. The report sets the program-wide filter value to "1" (purchase
// lines) or "2" (sales lines) before it opens the dialog; when the dialog
// closes, the value holds the trimmed condition and the filter's column list
// the ticked columns joined by " , ".
#include <QDialog>

class QListWidget;
class QPlainTextEdit;

namespace querytools {

class b_tiaojie : public QDialog {
    Q_OBJECT
public:
    explicit b_tiaojie(QWidget *parent = nullptr);

    void done(int result) override;

private:
    QListWidget *m_header;       // L_header
    QPlainTextEdit *m_condition; // tiaojian
};

} // namespace querytools
