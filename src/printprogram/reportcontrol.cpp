#include "printprogram/reportcontrol.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/gui/printer.h"
#include "platform/prompt.h"

#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollArea>
#include <cmath>

namespace docjet {

// The continuous on-screen form: one endless page at the screen's resolution.
class ReportCanvas : public QWidget {
public:
    explicit ReportCanvas(QWidget *parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }

    void setReport(const Report *report)
    {
        m_report = report;
        relayout();
    }

    void relayout()
    {
        if (!m_report) {
            resize(1, 1);
            update();
            return;
        }
        const auto pages = m_report->paginate(0);
        double height = 0;
        for (const auto &band : pages.value(0))
            height = std::max(height, band.y + band.height);
        const double s = scale();
        resize(int(std::ceil(m_report->layout().width() * s)) + 1, int(std::ceil(height * s)) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_report)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale(), scale());
        const auto pages = m_report->paginate(0);
        if (!pages.isEmpty())
            m_report->drawPage(painter, pages.first(), 1, 1);
    }

private:
    double scale() const { return logicalDpiX() / kUnitsPerInch; }

    const Report *m_report = nullptr;
};

ReportControl::ReportControl(QWidget *parent) : QStackedWidget(parent)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::StyledPanel);
    m_scroll->setFrameShadow(QFrame::Sunken);
    m_canvas = new ReportCanvas(m_scroll);
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(false);
    addWidget(m_scroll);

    m_previewWidget = new QPrintPreviewWidget(this);
    m_previewWidget->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(m_previewWidget, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (m_report)
            m_report->print(*printer);
    });
    addWidget(m_previewWidget);
}

ReportControl::~ReportControl() = default;

bool ReportControl::setDataObject(const QString &layoutName)
{
    m_layoutName = layoutName;
    const LayoutDef *def = find_layout(layoutName);
    m_report = def ? std::make_unique<Report>(*def) : nullptr;
    m_canvas->setReport(m_report.get());
    setPreview(false);
    return def != nullptr;
}

void ReportControl::refresh()
{
    m_canvas->relayout();
    if (m_preview)
        m_previewWidget->updatePreview();
}

int ReportControl::retrieve(const QString &argument)
{
    if (!m_report)
        return -1;
    int rows = -1;
    try {
        if (!m_conn || !m_conn->isOpen())
            throw db::Error(QStringLiteral("没有连接数据库，无法检索。"));
        rows = m_report->retrieve(*m_conn, argument);
    } catch (const db::Error &e) {
        m_report->reset();
        platform::msgbox(e.text(), QStringLiteral("检索失败"), platform::Icon::Critical);
    }
    refresh();
    return rows;
}

int ReportControl::print()
{
    if (!m_report)
        return -1;
    auto printer = platform::make_printer({}, m_layoutName);
    const int pages = m_report->print(*printer);
    return pages > 0 ? pages : -1;
}

void ReportControl::setPreview(bool on)
{
    m_preview = on && m_report;
    setCurrentWidget(m_preview ? static_cast<QWidget *>(m_previewWidget) : m_scroll);
    if (m_preview)
        m_previewWidget->updatePreview();
}

} // namespace docjet
