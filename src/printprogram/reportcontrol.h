#pragma once
// The window's report area: one loaded layout with its rows, shown as a
// continuous form or, in preview, as printed pages.
#include "printprogram/report.h"

#include <QStackedWidget>
#include <memory>

class QScrollArea;

namespace db {
class Connection;
}

namespace docjet {

class PreviewPane;
class ReportCanvas;

class ReportControl : public QStackedWidget {
    Q_OBJECT
public:
    explicit ReportControl(QWidget *parent = nullptr);
    ~ReportControl() override;

    // Loads the named layout afresh: no rows, preview off. An unknown name
    // leaves the area empty and returns false.
    bool setDataObject(const QString &layoutName);
    QString dataObject() const { return m_layoutName; }
    Report *report() const { return m_report.get(); }
    // Tells the area to redraw after a text object changed.
    void refresh();

    void setTransObject(db::Connection *conn) { m_conn = conn; }
    // The rows found, or -1 when the retrieval failed (the reason is shown).
    int retrieve(const QString &argument);
    // Sends the report to the printer chosen in the printer settings, else
    // the system's default (a PDF file in tmp/ where there is none), and
    // tells what became of it; the page count, -1 when nothing was printed.
    int print();

    // Changes settings of the loaded layout, given as "name=value" pairs
    // separated by blanks: datawindow.print.preview and
    // datawindow.print.preview.rulers, each yes or no. Returns "" when done,
    // else why nothing was changed.
    QString modify(const QString &settings);

    void setPreview(bool on);
    bool isPreview() const { return m_preview; }
    bool hasRulers() const;
    PreviewPane *previewPane() const { return m_previewPane; }

private:
    std::unique_ptr<Report> m_report;
    QString m_layoutName;
    QString m_argument; // the number last retrieved
    db::Connection *m_conn = nullptr;
    bool m_preview = false;
    QScrollArea *m_scroll;
    ReportCanvas *m_canvas;
    PreviewPane *m_previewPane;
};

} // namespace docjet
