/*
 * Turns a layout and its rows into pages and draws them on a painter, for the screen and for the
 * printer alike. Rows enter through retrieve() or setRows(), which both convert values with
 * typed(); layOut() fits the layout to a sheet and calls paginate(), and drawPage() then looks up
 * and formats the values. A page holds only bands with their positions and row numbers, no values,
 * so pages must be laid out again after the rows change. All measures are layout units until
 * print() or the caller scales the painter.
 */
#include "printprogram/report.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "platform/linefit.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextLayout>
#include <cmath>
#include <limits>

namespace docjet {

namespace {

// Text that cannot be parsed is expected to give an invalid date, and format_value() then shows
// the value as it came.
QDate asDate(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return common::parse_date(v.toString());
}

// Brings a value to its column's type, so that comparing, summing and formatting do not depend on
// what the driver delivered. Null becomes an empty variant and not 0 or "". Halves round away from
// zero: 2.5 in a Long column gives 3 and -2.5 gives -3. Date-times are kept as ISO text.
QVariant typed(const QVariant &v, const ResultColumn &column)
{
    if (v.isNull())
        return {};
    switch (column.type) {
    case ColumnType::Decimal:
        return common::round_to(v.toDouble(), column.size, common::Rounding::HalfAwayFromZero);
    case ColumnType::Long:
        return qlonglong(std::llround(v.toDouble()));
    case ColumnType::DateTime:
        if (v.typeId() == QMetaType::QDateTime)
            return common::iso_datetime(v.toDateTime());
        return v.toString();
    case ColumnType::Text:
        return v.toString();
    }
    return v;
}

// The platform's colour numbers: the system colours these layouts use, else
// a BGR value.
QColor colourOf(quint32 number)
{
    switch (number) {
    case kWindowText:
    case kRuleColour:
        return Qt::black;
    case kButtonFace:
        return QColor(0xc0, 0xc0, 0xc0);
    default:
        // The lowest byte is red: 255 gives pure red and 0xff0000 pure blue.
        return QColor(int(number & 0xff), int((number >> 8) & 0xff), int((number >> 16) & 0xff));
    }
}

QFont fontOf(const FontSpec &spec)
{
    // The Chinese faces resolve through platform::use_chinese_faces().
    QFont font(spec.face);
    // The size is set in pixels because the painter is scaled to layout units: 9 points are 9 *
    // 384 / 72 = 48. A point size would be scaled a second time by the device's resolution. The
    // minimum of 1 is there because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(spec.points * kUnitsPerInch / 72.0))));
    font.setBold(spec.bold);
    return font;
}

Qt::Alignment alignmentOf(Align a)
{
    switch (a) {
    case Align::Right:
        return Qt::AlignRight;
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

// An object's text stays in its own box. A box lower than two lines of its
// font holds one line: a text longer than the box is set smaller, down to
// the smallest type (`smallest` layout pixels), and what still does not fit
// ends in "…"; a line taller than its box keeps its foot in it, where the
// descenders are, and gives up the empty top of its line instead. In a
// taller box the lines wrap at the box's width, and a line below the box's
// foot is not printed; the first line always is. The drawing is clipped to
// the box.
void drawInBox(QPainter &painter, const QRectF &box, Qt::Alignment align, QString text, double smallest)
{
    QFont font = painter.font();
    const QFontMetricsF metrics(font, painter.device());
    // Measured with the object's own font before any fitting; the smaller font chosen below does
    // not turn the box into a wrapping one.
    const bool oneLine = box.height() < 2 * metrics.height();
    double drop = 0; // a smaller font keeps the object font's baseline
    if (oneLine) {
        // What follows a line break would fall below the box: it reads on.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (const QChar br : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
            text.replace(br, QLatin1Char(' '));
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        const platform::FittedLine fitted = platform::fit_line(
            text, font, box.width(), painter.device(), smallest);
        text = fitted.text;
        // With an ascent of 40 in the object's font and 30 in the fitted one, the line starts 10
        // lower, so its baseline lines up with its neighbours on the same row.
        drop = metrics.ascent() - QFontMetricsF(fitted.font, painter.device()).ascent();
        font = fitted.font;
    } else {
        // QTextLayout breaks lines at the Unicode line separator, not at a plain newline.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    }
    QTextLayout layout(text, font, painter.device());
    QTextOption option(align);
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = drop;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        if (oneLine && y + line.height() > box.height())
            y = box.height() - line.height();
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    painter.save();
    // Intersecting keeps the band's clip set by drawPage(); replacing it would let text run out of
    // the band.
    painter.setClipRect(box, Qt::IntersectClip);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (i > 0 && line.y() + line.height() > box.height())
            break;
        line.draw(&painter, box.topLeft());
    }
    painter.restore();
}

} // namespace

// The order of the tests matters: the bracketed names come first, then any format with yy or dd
// counts as a date, and only the rest is taken as a number format. Null gives an empty string, and
// a value that does not suit its format is shown as plain text.
QString format_value(const QVariant &value, const QString &format)
{
    if (value.isNull() || !value.isValid())
        return {};
    const QString f = format.trimmed().toLower();
    if (f.isEmpty() || f == QLatin1String("[general]")) {
        if (common::is_number(value))
            return common::plain_number(value.toDouble());
        if (value.typeId() == QMetaType::QDate)
            return common::iso_date(value.toDate());
        return value.toString();
    }
    if (f == QLatin1String("[shortdate]")) {
        const QDate d = asDate(value);
        return d.isValid() ? common::iso_date(d) : value.toString();
    }
    if (f.contains(QLatin1String("yy")) || f.contains(QLatin1String("dd"))) {
        const QDate d = asDate(value);
        if (!d.isValid())
            return value.toString();
        QString pattern = f;
        // The format was lowered above, and in Qt's date patterns mm is no month: "yyyy-mm-dd"
        // becomes "yyyy-MM-dd".
        pattern.replace(QLatin1String("mm"), QLatin1String("MM"));
        return d.toString(pattern);
    }
    bool ok = common::is_number(value);
    // Text holding a number, such as "12.5", is formatted as one; other text is returned
    // unchanged.
    const double number = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok ? common::format_number(number, format.trimmed()) : value.toString();
}

// Names are indexed in lower case, so lookups ignore case. The expressions are parsed once here,
// and setObjectText() leaves computes alone, so the parsed forms stay in step with the layout.
Report::Report(LayoutDef def) : m_def(std::move(def))
{
    for (int i = 0; i < m_def.columns.size(); ++i)
        m_columnIndex.insert(m_def.columns.at(i).name.toLower(), i);
    for (const LayoutObject &o : std::as_const(m_def.objects))
        if (o.kind == ObjectKind::Compute)
            m_expressions.insert(o.name.toLower(), Expression(o.source));
}

// Only a text object's source is text to print; for a column or compute it is a name or an
// expression, so those are refused with false.
bool Report::setObjectText(const QString &object, const QString &text)
{
    LayoutObject *o = m_def.object(object);
    if (!o || o->kind != ObjectKind::Text)
        return false;
    o->source = text;
    return true;
}

bool Report::setObjectAlignment(const QString &object, Align align)
{
    LayoutObject *o = m_def.object(object);
    if (!o)
        return false;
    o->align = align;
    return true;
}

QString Report::objectText(const QString &object) const
{
    const LayoutObject *o = m_def.object(object);
    return o && o->kind == ObjectKind::Text ? o->source : QString();
}

int Report::retrieve(db::Connection &conn, const QString &argument)
{
    QSqlQuery q(conn.database());
    q.setForwardOnly(true);
    db::run(q, m_def.selectSql(), {argument});
    QVector<int> at;
    const QSqlRecord record = q.record();
    // Positions are found by name, so the query may return its columns in another order; a column
    // it lacks gives -1 and then an empty value in each row.
    for (const ResultColumn &c : std::as_const(m_def.columns))
        at << record.indexOf(c.name);
    QVector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(m_def.columns.size());
        for (int i = 0; i < m_def.columns.size(); ++i)
            row << typed(at.at(i) < 0 ? QVariant() : q.value(at.at(i)), m_def.columns.at(i));
        rows << row;
    }
    // The old rows are replaced only once all new ones are read, so an exception on the way leaves
    // the report as it was.
    m_rows = std::move(rows);
    return rowCount();
}

void Report::reset()
{
    m_rows.clear();
}

// A source row shorter than the columns is filled with empty values, and surplus values are
// dropped.
void Report::setRows(const QVector<QVariantList> &rows)
{
    m_rows.clear();
    for (const QVariantList &source : rows) {
        QVariantList row;
        for (int i = 0; i < m_def.columns.size(); ++i)
            row << typed(source.value(i), m_def.columns.at(i));
        m_rows << row;
    }
}

// A row outside the data gives an empty value, which lets headers and footers be drawn with row -1
// when there are no rows. Columns are looked up before computes, so a column hides a compute of
// the same name. A compute reached by name is evaluated as page 1 of 1.
QVariant Report::value(int row, const QString &name) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const auto column = m_columnIndex.constFind(name.toLower());
    if (column != m_columnIndex.constEnd())
        return m_rows.at(row).value(*column);
    const LayoutObject *o = m_def.object(name);
    return o && o->kind == ObjectKind::Compute ? evaluate(*o, row, 1, 1) : QVariant();
}

// The expression reaches names and group ranges through these callbacks, and value() can come back
// here for another compute; computes must therefore not refer to each other in a circle.
QVariant Report::evaluate(const LayoutObject &object, int row, int page, int pageCount) const
{
    const Expression expression = m_expressions.value(object.name.toLower());
    ExprScope scope;
    scope.value = [this](const QString &name, int r) { return value(r, name); };
    scope.range = [this](int level, int r) { return groupRange(level, r); };
    scope.row = row;
    scope.page = page;
    scope.pageCount = pageCount;
    return expression.evaluate(scope);
}

QString Report::display(const LayoutObject &object, int row, int page, int pageCount) const
{
    switch (object.kind) {
    case ObjectKind::Text:
        return object.source;
    case ObjectKind::Column:
        return format_value(value(row, object.source), object.format);
    case ObjectKind::Compute:
        return format_value(evaluate(object, row, page, pageCount), object.format);
    default:
        return {};
    }
}

// A change at an outer level also starts all inner ones, even where their own columns stay equal.
// Row 0 starts each group and a negative row none. The level must lie between 1 and the number of
// groups, as it indexes them directly.
bool Report::groupStarts(int level, int row) const
{
    if (row <= 0)
        return row == 0;
    if (level > 1 && groupStarts(level - 1, row))
        return true;
    for (const QString &column : m_def.groups.at(level - 1).by)
        if (value(row, column) != value(row - 1, column))
            return true;
    return false;
}

bool Report::groupEnds(int level, int row) const
{
    return row == rowCount() - 1 || groupStarts(level, row + 1);
}

// Gives the first and last row, both inclusive, of the group around a row. No rows give {0, -1},
// an empty range; level 0 or an unknown level means all rows. The searches stop at row 0 and at
// the last row, so the row must be below rowCount().
std::pair<int, int> Report::groupRange(int level, int row) const
{
    if (rowCount() == 0)
        return {0, -1};
    if (level <= 0 || level > m_def.groups.size() || row < 0)
        return {0, rowCount() - 1};
    int first = row, last = row;
    while (!groupStarts(level, first))
        --first;
    while (!groupEnds(level, last))
        ++last;
    return {first, last};
}

// Places the bands from top to bottom. A body of 1000 with a footer of 116 leaves 884 for the
// rest; a height of 0 or less gives one endless page with the footer right after the last band.
QVector<Report::Page> Report::paginate(double bodyHeight) const
{
    const bool endless = bodyHeight <= 0;
    const double bottom = endless ? std::numeric_limits<double>::max() : bodyHeight - m_def.footerHeight;
    QVector<Page> pages;
    Page page;
    double y = 0;
    int firstRow = -1;
    bool hasBody = false;

    auto start = [&] {
        page.clear();
        page.append({Band::Header, 0, -1, 0, m_def.headerHeight});
        y = m_def.headerHeight;
        firstRow = -1;
        hasBody = false;
    };
    // Header and footer show the first row on the page (the last one where
    // the page holds none).
    auto finish = [&] {
        const int row = firstRow >= 0 ? firstRow : rowCount() - 1;
        // The header was placed before its page had any rows, so its row is filled in only now.
        page.first().row = row;
        page.append({Band::Footer, 0, row, endless ? y : bottom, m_def.footerHeight});
        pages.append(page);
    };
    auto place = [&](Band band, int group, int row) {
        const int height = m_def.bandHeight(band, group);
        if (height <= 0)
            return;
        // Breaking only when the page already has a body band keeps a band taller than the page
        // from starting new pages again and again: it is placed on a fresh page and cut off.
        if (hasBody && y + height > bottom) {
            finish();
            start();
        }
        page.append({band, group, row, y, height});
        y += height;
        hasBody = true;
        if (band == Band::Detail && firstRow < 0)
            firstRow = row;
    };

    start();
    const int levels = int(m_def.groups.size());
    for (int row = 0; row < rowCount(); ++row) {
        // Group headers open from the outermost level inwards and trailers close in the reverse
        // order, so the groups nest.
        for (int level = 1; level <= levels; ++level)
            if (groupStarts(level, row))
                place(Band::GroupHeader, level, row);
        place(Band::Detail, 0, row);
        for (int level = levels; level >= 1; --level)
            if (groupEnds(level, row))
                place(Band::GroupTrailer, level, row);
    }
    // The summary is placed even without rows, with row -1, so an empty report still gives one
    // page.
    place(Band::Summary, 0, rowCount() - 1);
    finish();
    return pages;
}

void Report::drawPage(QPainter &painter, const Page &page, int pageNumber, int pageCount, double shrink) const
{
    const int width = m_def.width();
    // The smallest type holds on the sheet: a page drawn smaller sets its
    // type no smaller than the floor over the shrink, in its own measure.
    const double onSheet = shrink > 0 && shrink < 1 ? shrink : 1.0;
    // At a shrink of 0.5 the floor doubles in layout units, so that it comes out at the intended
    // size on paper.
    const double smallest = platform::kSmallestTypePoints / onSheet * kUnitsPerInch / 72.0;
    for (const PlacedBand &placed : page) {
        if (placed.height <= 0)
            continue;
        painter.save();
        painter.translate(0, placed.y);
        // An object reaching below its band is cut off there.
        painter.setClipRect(QRectF(0, 0, width, placed.height));
        for (const LayoutObject &o : m_def.objects) {
            if (o.band != placed.band || !m_def.prints(o))
                continue;
            // Level 0 in a group band means the first level.
            if ((o.band == Band::GroupHeader || o.band == Band::GroupTrailer) && std::max(1, o.group) != placed.group)
                continue;
            if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Rectangle) {
                painter.setPen(QPen(colourOf(o.color), o.penWidth));
                painter.setBrush(Qt::NoBrush);
                if (o.kind == ObjectKind::Line)
                    painter.drawLine(QLineF(o.x, o.y, o.x2, o.y2));
                else
                    painter.drawRect(QRectF(o.x, o.y, o.width, o.height));
                continue;
            }
            const QRectF box(o.x, o.y, o.width, o.height);
            // The frame is drawn before the text is looked at, so an empty box still shows its
            // border.
            if (o.boxed) {
                painter.setPen(QPen(Qt::black, 1));
                painter.drawRect(box);
            }
            const QString text = display(o, placed.row, pageNumber, pageCount);
            if (text.isEmpty())
                continue;
            QFont font = fontOf(o.font);
            // Type is raised to the floor before fitting, so the fitting never starts below its
            // own lower limit.
            if (font.pixelSize() < smallest)
                font.setPixelSize(int(std::ceil(smallest)));
            painter.setFont(font);
            painter.setPen(colourOf(o.color));
            drawInBox(painter, box, alignmentOf(o.align), text, smallest);
        }
        painter.restore();
    }
}

QPageLayout Report::pageLayout(QPageLayout sheet) const
{
    const Margins &m = m_def.margins;
    const double mm = 25.4 / kUnitsPerInch;
    // Orientation and unit are set before the minimum margins are read, since both affect those
    // numbers. A margin of 110 units is about 7.3 mm and grows if the device needs more.
    sheet.setOrientation(m_def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    sheet.setUnits(QPageLayout::Millimeter);
    const QMarginsF least = sheet.minimumMargins();
    sheet.setMargins(QMarginsF(std::max(m.left * mm, least.left()), std::max(m.top * mm, least.top()),
                               std::max(m.right * mm, least.right()), std::max(m.bottom * mm, least.bottom())));
    return sheet;
}

Report::Sheets Report::layOut(const QPageLayout &pageLayout) const
{
    const QRectF paper = pageLayout.fullRect(QPageLayout::Inch);
    const QRectF area = pageLayout.paintRect(QPageLayout::Inch);
    Sheets sheets;
    sheets.paper = paper.size() * kUnitsPerInch;
    sheets.origin = area.topLeft() * kUnitsPerInch;
    const double width = area.width() * kUnitsPerInch;
    // Only too wide a layout is scaled, and never up: 5000 units on an area of 4000 give 0.8. The
    // page then holds more, so an area 6000 high is paginated as 6000 / 0.8 = 7500 units.
    if (m_def.width() > width)
        sheets.shrink = width / m_def.width();
    sheets.pages = paginate(area.height() * kUnitsPerInch / sheets.shrink);
    return sheets;
}

// Returns the number of pages, or 0 if any step fails, even after some pages were sent. The page
// layout is set before the painter begins, and layOut() reads it back from the device, so the
// pages fit what the printer accepted.
int Report::print(QPagedPaintDevice &printer, const std::function<void(int done, int pages)> &pageDone) const
{
    if (!printer.setPageLayout(pageLayout(printer.pageLayout())))
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // The painter starts at the printable area's top-left.
    const Sheets sheets = layOut(printer.pageLayout());
    // At 600 dpi one unit is 600 / 384 = 1.5625 dots before the shrink. No shift by sheets.origin
    // is needed here, unlike in the preview.
    const double scale = printer.logicalDpiX() / kUnitsPerInch * sheets.shrink;
    for (int i = 0; i < sheets.pages.size(); ++i) {
        // A new page is asked for only between pages, so no blank sheet follows the last one.
        if (i > 0 && !printer.newPage())
            return 0;
        painter.save();
        painter.scale(scale, scale);
        drawPage(painter, sheets.pages.at(i), i + 1, int(sheets.pages.size()), sheets.shrink);
        painter.restore();
        if (pageDone)
            pageDone(i + 1, int(sheets.pages.size()));
    }
    return painter.end() ? int(sheets.pages.size()) : 0;
}

} // namespace docjet
