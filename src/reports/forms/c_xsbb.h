#pragma once
// Sales detail list: what the opener asked for through the list mode (2:
// one product code in one year; 4: every line on no settlement card), built
// once when the window opens and read page by page as it is scrolled.
#include "reports/salesreports.h"

#include "output/forms/reportwindow.h"

class QLabel;

namespace reports {

class c_xsbb : public output::ReportWindow {
    Q_OBJECT
public:
    explicit c_xsbb(QWidget *parent = nullptr);
    ~c_xsbb() override;
    // Toolbar1: 查询, 导出, 打印, 退出; only 导出 and 退出 act.
    void toolbarClick(const QString &caption);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    DetailRequest m_request;
    QLabel *m_label;
};

} // namespace reports
