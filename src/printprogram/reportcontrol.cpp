#include "printprogram/reportcontrol.h"

#include "db/connection.h"
#include "db/error.h"
#include "printing/printer.h"
#include "printing/progress.h"
#include "platform/prompt.h"
#include "platform/workthread.h"
#include "printprogram/preview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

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
            m_page.clear();
            resize(1, 1);
            update();
            return;
        }
        m_page = m_report->paginate(0).value(0);
        double height = 0;
        for (const auto &band : std::as_const(m_page))
            height = std::max(height, band.y + band.height);
        const double s = scale();
        resize(int(std::ceil(m_report->layout().width() * s)) + 1, int(std::ceil(height * s)) + 1);
        update();
    }

protected:
    // Only the bands the exposed area reaches are drawn: the bands lie one
    // under the other, so they are found by halving, whatever the rows.
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_report || m_page.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double s = scale();
        const double top = event->rect().top() / s;
        const double bottom = (event->rect().bottom() + 1) / s;
        auto first = std::lower_bound(m_page.cbegin(), m_page.cend(), top,
                                      [](const Report::PlacedBand &b, double y) { return b.y + b.height < y; });
        auto last = std::upper_bound(first, m_page.cend(), bottom,
                                     [](double y, const Report::PlacedBand &b) { return y < b.y; });
        painter.scale(s, s);
        m_report->drawPage(painter, Report::Page(first, last), 1, 1);
    }

private:
    double scale() const { return logicalDpiX() / kUnitsPerInch; }

    const Report *m_report = nullptr;
    Report::Page m_page; // the endless page, laid out once per change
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

    m_previewPane = new PreviewPane(this);
    addWidget(m_previewPane);
}

ReportControl::~ReportControl() = default;

bool ReportControl::setDataObject(const QString &layoutName)
{
    m_layoutName = layoutName;
    const LayoutDef *def = find_layout(layoutName);
    m_report = def ? std::make_unique<Report>(*def) : nullptr;
    m_canvas->setReport(m_report.get());
    // The sheet a print takes, so that the preview shows its pages; the
    // print server is not asked for it, so no window waits for one.
    QPageLayout sheet;
    if (m_report)
        sheet = m_report->pageLayout(printing::sheet_layout());
    m_previewPane->setReport(m_report.get(), sheet);
    // A layout loaded afresh comes with its own preview settings: none.
    m_previewPane->setRulers(false);
    setPreview(false);
    return def != nullptr;
}

void ReportControl::refresh()
{
    m_canvas->relayout();
    if (m_preview)
        m_previewPane->refresh();
}

QString ReportControl::modify(const QString &settings)
{
    if (!m_report)
        return QStringLiteral("没有载入报表格式。");
    std::optional<bool> preview, rulers;
    for (const QString &item : settings.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = item.left(eq).toLower();
        const QString value = eq < 0 ? QString() : item.mid(eq + 1).toLower();
        if (value != QLatin1String("yes") && value != QLatin1String("no"))
            return QStringLiteral("“%1”的值不对。").arg(item);
        if (name == QLatin1String("datawindow.print.preview"))
            preview = value == QLatin1String("yes");
        else if (name == QLatin1String("datawindow.print.preview.rulers"))
            rulers = value == QLatin1String("yes");
        else
            return QStringLiteral("不认识的设置“%1”。").arg(name);
    }
    if (rulers)
        m_previewPane->setRulers(*rulers);
    if (preview)
        setPreview(*preview);
    return {};
}

bool ReportControl::hasRulers() const
{
    return m_preview && m_previewPane->rulers();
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
        m_argument = argument.trimmed();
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
    // The printer chosen in the main program's printer settings, looked up,
    // drawn for and handed the pages on a thread of its own, while the
    // print window says how far it has come.
    printing::PrintRun run(m_layoutName);
    // Later words name the document as its heading does, with its number:
    // "…【入库单】 RK0001".
    run.setDocument(QString(m_report->objectText(QStringLiteral("t_1")) + QLatin1Char(' ') + m_argument).trimmed());
    printing::PrintProgress progress(run, 1, window());
    std::atomic<int> done{0}, count{0};
    int pages = 0;
    const Report &report = *m_report;
    platform::run_on_thread(
        [&] {
            if (!run.begin())
                return;
            pages = report.print(run.pages(), [&](int d, int c) {
                count = c;
                done = d;
            });
            if (pages <= 0)
                run.drop();
            else if (!run.finish())
                pages = 0;
        },
        [&] { progress.follow(done.load(), count.load()); }, QEventLoop::ExcludeUserInputEvents);
    progress.close();
    printing::tell_print(run);
    return pages > 0 ? pages : -1;
}

void ReportControl::setPreview(bool on)
{
    m_preview = on && m_report;
    setCurrentWidget(m_preview ? static_cast<QWidget *>(m_previewPane) : m_scroll);
    if (m_preview)
        m_previewPane->refresh();
}

} // namespace docjet
