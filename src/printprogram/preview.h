#pragma once
// Print preview: the pages of a report as they come out of the printer, one
// under the other at their real size, with a ruler above and beside them.
#include "printprogram/report.h"

#include <QAbstractScrollArea>
#include <QPageLayout>

namespace docjet {

class PreviewRuler;

class PreviewPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget *parent = nullptr);

    // The report and the sheet its pages lie on; nullptr shows nothing.
    void setReport(const Report *report, const QPageLayout &pageLayout);
    // Lays the pages out again after the rows or texts changed.
    void refresh();
    void setRulers(bool on);
    bool rulers() const { return m_rulers; }
    int pageCount() const { return int(m_sheets.pages.size()); }

    // Pixels per layout unit on this screen.
    double pixelsPerUnit() const;
    // Where page i's sheet lies in the scrolled content, in pixels.
    QRectF pageRect(int i) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateGeometries();
    QSizeF contentSize() const;

    const Report *m_report = nullptr;
    QPageLayout m_pageLayout;
    Report::Sheets m_sheets;
    bool m_rulers = false;
    PreviewRuler *m_top;
    PreviewRuler *m_left;
};

} // namespace docjet
