#pragma once
// The two invoice reports, g_cg_fp (purchase lines) and g_cx_pro_v20 (sales
// lines): one window declared twice. 查询 opens the filter dialog and runs
// the composed condition and column choice over the window's source.
#include "querytools/queries.h"

#include "output/forms/reportwindow.h"

class QLabel;

namespace querytools {

struct InvoiceReportSpec {
    const char *form;
    const char *caption;
    ReportSource source;
    const char *right;     // 查询 and 导出
    const char *menuRight; // of the menu item that opens it
    double titlePoints;
    const char *titleColour;
    bool banner;           // Picture1 shown
    bool titleAfterQuery;  // Label1 set after a query with rows, else whenever the window is shown
};

class InvoiceReport : public output::ReportWindow {
    Q_OBJECT
public:
    InvoiceReport(QWidget *parent, const InvoiceReportSpec &spec);

    void query(); // rcx "查询"

protected:
    void showEvent(QShowEvent *event) override;

private:
    InvoiceReportSpec m_spec;
    QLabel *m_title; // Label1
};

extern const InvoiceReportSpec kPurchaseReport; // g_cg_fp
extern const InvoiceReportSpec kSalesReport;    // g_cx_pro_v20

} // namespace querytools
