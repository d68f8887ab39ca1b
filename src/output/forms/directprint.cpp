#include "output/forms/directprint.h"

#include "common/dates.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/outcome.h"
#include "db/recordset.h"
#include "output/directlayout.h"
#include "output/forms/printjob.h"
#include "output/twipspainter.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/writes.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <stdexcept>

namespace output {

namespace {

// A print job on the program's printer drawn in twips. The printer is
// looked up and the pages handed to it off the window's thread, under the
// print window; the few lines of a note are drawn here.
class Job {
public:
    // notMarked: what the caller leaves unmarked when the job waits at the
    // printer or may have printed, told with it; markLater: its mark if the
    // job prints after the clerk moved on; document: its kind and number.
    explicit Job(const QString &name, const QString &notMarked = {}, const printing::MarkLater &markLater = {},
                 const QString &document = {})
        : m_print(name), m_notMarked(notMarked)
    {
        printing::PrintRun &run = m_print.run();
        run.setMark(notMarked, markLater);
        run.setDocument(document);
        bool found = false;
        m_print.step([&] { found = run.begin(); });
        if (!found) {
            m_print.tell();
            throw NotPrinted();
        }
        if (!m_painter.begin(&run.pages()))
            throw std::runtime_error("打印机不能打印。");
        m_page.emplace(m_painter, page_width_twips(run.pages()), page_height_twips(run.pages()));
        m_printableWidth = page_printable_width_twips(run.pages());
        m_printableHeight = page_printable_height_twips(run.pages());
    }

    // The printer was not found or refused the job: told already.
    struct NotPrinted {};

    TwipsPainter &page() { return *m_page; }

    // Items at tab columns of the current font's average character width;
    // lines past the sheet's end go on the next sheet.
    void print(const TabItems &items)
    {
        TwipsPainter &p = page();
        lay_out(items, [&](double x, const TabItem &item) {
            if (x >= 0) {
                if (p.currentX > x)
                    p.newLine();
                p.currentX = x;
            }
            if (p.currentY + p.textHeight() > m_printableHeight) {
                if (!m_print.run().pages().newPage())
                    throw std::runtime_error("打印机不能换页。");
                p.currentY = 0;
            }
            p.printOn(item.text);
            if (item.endsLine)
                p.newLine();
        });
    }

    // How far right the items reach when printed from the start of a line.
    double extent(const TabItems &items) const
    {
        double x = 0;
        double widest = 0;
        lay_out(items, [&](double tab, const TabItem &item) {
            if (tab >= 0)
                x = tab;
            x += m_page->textWidth(item.text);
            widest = std::max(widest, x);
            if (item.endsLine)
                x = 0;
        });
        return widest;
    }

    // Narrows the page's columns so that a line as wide as `width` fits on the
    // printable area; the lines stay where they are.
    void fitWidth(double width)
    {
        if (width > m_printableWidth && width > 0)
            m_painter.scale(m_printableWidth / width, 1);
    }

    // Hands the pages to the printer and tells what became of them; false
    // when they were not printed: not taken, failed, waiting at the printer
    // or perhaps printed (fate() says which).
    bool end()
    {
        if (m_painter.isActive() && !m_painter.end())
            throw std::runtime_error("打印机不能完成打印。");
        bool printed = false;
        m_print.step([&] { printed = m_print.run().finish(); });
        m_print.tell(m_notMarked);
        return printed;
    }
    // The job may yet print or may have printed (PrintRun::unsure).
    bool unsure() { return m_print.run().unsure(); }

    // Drops the job as far as it got, without a word.
    void abandon()
    {
        if (m_painter.isActive())
            m_painter.end();
        m_print.run().drop();
    }

private:
    ProgramPrint m_print;
    QString m_notMarked;
    QPainter m_painter;
    std::optional<TwipsPainter> m_page;
    double m_printableWidth = 0;
    double m_printableHeight = 0;

    // Calls place(x, item) for each item, x being its tab column's position
    // in twips, or -1 for an item that follows what stands before it.
    template <typename Place>
    void lay_out(const TabItems &items, Place place) const
    {
        const double column = QFontMetricsF(m_painter.font(), m_painter.device()).averageCharWidth() * 1440.0
                              / m_painter.device()->logicalDpiX();
        for (const TabItem &item : items)
            place(item.tab > 0 ? (item.tab - 1) * column : -1.0, item);
    }
};

int ask_layout(const QString &question, int (*parse)(const QString &))
{
    const auto answer = platform::prompt().input(question, {}, QStringLiteral("1"));
    return answer ? parse(*answer) : 0;
}

// False when the card was not printed (told already).
bool print_card(const QString &jobName, const CardLines &lines, const QString &notMarked,
                const printing::MarkLater &markLater, const QString &number)
{
    std::optional<Job> opened;
    try {
        opened.emplace(jobName, notMarked, markLater, jobName + QLatin1Char(' ') + number.trimmed());
    } catch (const Job::NotPrinted &) {
        return false;
    }
    Job &job = *opened;
    TwipsPainter &p = job.page();
    double widest = 0;
    for (const CardLine &line : lines) {
        const bool heading = line.kind == CardLine::Heading;
        p.setFont(heading ? QStringLiteral("黑体") : QStringLiteral("宋体"), heading ? 16 : 8);
        const QStringList texts = line.kind == CardLine::Wrapped ? wrap_pieces(line.text, line.width) : QStringList{line.text};
        for (const QString &text : texts)
            widest = std::max(widest, p.textWidth(text));
    }
    job.fitWidth(widest);
    p.setFont(QStringLiteral("宋体"), 8);
    for (const CardLine &line : lines) {
        switch (line.kind) {
        case CardLine::Heading:
            p.setFont(QStringLiteral("黑体"), 16);
            p.currentX = 0;
            p.currentY = line.y;
            p.printLine(line.text);
            p.setFont(QStringLiteral("宋体"), 8);
            break;
        case CardLine::Text:
            p.currentX = 0;
            p.currentY = line.y;
            p.printLine(line.text);
            break;
        case CardLine::Wrapped: {
            const QStringList pieces = wrap_pieces(line.text, line.width);
            for (int k = 0; k < pieces.size(); ++k) {
                p.currentX = 0;
                p.currentY = line.y + 400 * k;
                p.printLine(pieces.at(k));
            }
            break;
        }
        case CardLine::Rule:
            p.drawLine(0, line.y, 10000, line.y);
            break;
        }
    }
    return job.end();
}

} // namespace

namespace {

// Each line of the note marked printed, one after the other, so that a mark
// that fails keeps the ones before it.
void mark_note_lines(db::Recordset &note)
{
    note.moveFirst();
    while (!note.eof()) {
        note.setValue(QStringLiteral("打印"), true);
        note.update();
        note.moveNext();
    }
}

// `conn` is the one the note was opened on: a mark that finds no room names its disk.
bool printSalesNote(db::Recordset &note, db::Connection &conn)
{
    const int layout = ask_layout(sales_note_question(), &sales_note_layout);
    if (layout == 0)
        return false;

    const QString notMarked = QStringLiteral("这张销售调拨单没有标记为已打印。");
    std::optional<Job> job;
    QString failure;
    try {
        const QString number = note.text(QStringLiteral("销售调拨单号")).trimmed();
        // The note printed after the clerk moved on is marked then, line by line.
        const printing::MarkLater markLater = mark_later(
            conn,
            [number](db::Connection &c) {
                try {
                    db::Recordset lines;
                    lines.open(QString::fromUtf8(kSalesNoteSql), c, db::Recordset::Lock::Optimistic, {number});
                    mark_note_lines(lines);
                    lines.close();
                    return db::Outcome::done();
                } catch (const db::Error &e) {
                    return db::Outcome::failed(e.text(), e.text());
                }
            },
            notMarked);
        job.emplace(QStringLiteral("销售调拨单"), notMarked, markLater, QStringLiteral("销售调拨单 ") + number);
        job->page().setFont(QStringLiteral("宋体"), 9);
        // The whole note is laid out first: one width fits all its lines.
        const TabItems heading = sales_note_heading(note);
        TabItems all = heading;
        QVector<TabItems> rows;
        note.moveFirst();
        const int count = note.recordCount();
        for (int i = 1; !note.eof(); ++i, note.moveNext()) {
            TabItems row = sales_note_row(note, layout);
            if (i == count)
                row += sales_note_footer(note);
            all += row;
            rows << row;
        }
        job->fitWidth(job->extent(all));
        job->print(heading);
        for (const TabItems &row : rows)
            job->print(row);
        // The lines are printed once the printer has printed the job: only
        // then are they marked, line by line, so a mark that fails keeps the
        // ones before it. A job that waits at the printer, or may have
        // printed, is told so with the lines unmarked: printing it again
        // could print it twice.
        if (!job->end()) {
            const bool unsure = job->unsure();
            job.reset();
            if (unsure)
                return false;
            throw Job::NotPrinted();
        }
        mark_note_lines(note);
    } catch (const Job::NotPrinted &) {
        job.reset();
        platform::msgbox(QStringLiteral("再打印吧!"), QStringLiteral("提示！"), platform::Icon::Information);
        return false;
    } catch (const db::Error &e) {
        // A mark that found no room is said the way every write says it.
        failure = db::out_of_room(e, conn.filePath()) ? shell::disk_full_text(conn) + QLatin1Char('\n') + e.text()
                                                         : e.text();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull()) {
        if (note.isOpen() && note.editPending())
            note.cancelUpdate();
        platform::msgbox(failure, {}, platform::Icon::Information);
        if (job)
            job->abandon();
        platform::msgbox(QStringLiteral("再打印吧!"), QStringLiteral("提示！"), platform::Icon::Information);
        return false;
    }
    platform::msgbox(QStringLiteral("你的销售调拨单已打印完成，请确认！"), QStringLiteral("提示！"));
    return true;
}

} // namespace

bool print_sales_note(db::Recordset &note)
{
    // The notes are opened on the main connection.
    return printSalesNote(note, shell::app().mainConnection());
}

bool print_receipt_note(db::Recordset &line, const QString &notMarked, const printing::MarkLater &markLater)
{
    const int layout = ask_layout(receipt_note_question(), &receipt_note_layout);
    if (layout == 0)
        return false;
    const TabItems items = receipt_note(line, layout, shell::app().login.userName, common::today());
    std::optional<Job> job;
    try {
        job.emplace(QStringLiteral("进货单"), notMarked, markLater,
                    QStringLiteral("进货单 ") + line.text(QStringLiteral("进货号")).trimmed());
    } catch (const Job::NotPrinted &) {
        return false;
    }
    job->page().setFont(QStringLiteral("宋体"), 11);
    job->fitWidth(job->extent(items));
    job->print(items);
    return job->end();
}

bool print_sales_card(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, db::Recordset &partner,
                      int attachedFlag, const QString &notMarked, const printing::MarkLater &markLater)
{
    const bool printed =
        print_card(QStringLiteral("销售核算卡"), sales_card_lines(card, lines, attached, partner, attachedFlag), notMarked,
                   markLater, card.text(QStringLiteral("销售核算卡号")));
    partner.close();
    lines.close();
    if (attachedFlag == 1)
        attached.close();
    return printed;
}

bool print_purchase_card(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, int attachedFlag,
                         const QString &notMarked, const printing::MarkLater &markLater)
{
    const bool printed = print_card(QStringLiteral("进货核算卡"), purchase_card_lines(card, lines, attached, attachedFlag),
                                    notMarked, markLater, card.text(QStringLiteral("进货核算卡号")));
    lines.close();
    if (attachedFlag == 1)
        attached.close();
    return printed;
}

namespace {

db::Recordset &opened(db::Recordset &rs, db::Connection &conn, const char *sql, const QString &key,
                      db::Recordset::Lock lock = db::Recordset::Lock::ReadOnly)
{
    rs.open(QString::fromUtf8(sql), conn, lock, {key.trimmed()});
    return rs;
}

// The attached card's lines when it has a number: the printers' flag.
int open_attached(db::Recordset &rs, db::Connection &conn, const char *sql, const QString &attachedNumber)
{
    if (attachedNumber.trimmed().isEmpty())
        return 0;
    opened(rs, conn, sql, attachedNumber);
    return 1;
}

} // namespace

DirectPrint print_sales_note(db::Connection &conn, const QString &number)
{
    db::Recordset note;
    if (opened(note, conn, kSalesNoteSql, number, db::Recordset::Lock::Optimistic).recordCount() == 0)
        return DirectPrint::NoDocument;
    const bool printed = printSalesNote(note, conn);
    if (note.isOpen())
        note.close();
    return printed ? DirectPrint::Printed : DirectPrint::NotPrinted;
}

DirectPrint print_receipt_note(db::Connection &conn, const QString &number, const QString &notMarked,
                               const printing::MarkLater &markLater)
{
    db::Recordset line;
    if (opened(line, conn, kReceiptNoteSql, number).recordCount() != 1)
        return DirectPrint::NoDocument;
    const bool printed = print_receipt_note(line, notMarked, markLater);
    line.close();
    return printed ? DirectPrint::Printed : DirectPrint::NotPrinted;
}

DirectPrint print_sales_card(db::Connection &conn, const QString &number, const QString &attachedNumber,
                             const QString &notMarked, const printing::MarkLater &markLater)
{
    db::Recordset card, lines, attached, partner;
    if (opened(card, conn, kSalesCardSql, number).recordCount() != 1)
        return DirectPrint::NoDocument;
    opened(lines, conn, kSalesCardLinesSql, number);
    const int attachedFlag = open_attached(attached, conn, kSalesCardAttachedSql, attachedNumber);
    if (opened(partner, conn, kSalesCardPartnerSql, card.text(QStringLiteral("用户名称"))).recordCount() != 1)
        platform::msgbox(QStringLiteral("无此用户或有重复用户！"), {}, platform::Icon::Information);
    const bool printed = print_sales_card(card, lines, attached, partner, attachedFlag, notMarked, markLater);
    card.close();
    return printed ? DirectPrint::Printed : DirectPrint::NotPrinted;
}

DirectPrint print_purchase_card(db::Connection &conn, const QString &number, const QString &attachedNumber,
                                const QString &notMarked, const printing::MarkLater &markLater)
{
    db::Recordset card, lines, attached;
    if (opened(card, conn, kPurchaseCardSql, number).recordCount() != 1)
        return DirectPrint::NoDocument;
    opened(lines, conn, kPurchaseCardLinesSql, number);
    const int attachedFlag = open_attached(attached, conn, kPurchaseCardAttachedSql, attachedNumber);
    const bool printed = print_purchase_card(card, lines, attached, attachedFlag, notMarked, markLater);
    card.close();
    return printed ? DirectPrint::Printed : DirectPrint::NotPrinted;
}

} // namespace output
