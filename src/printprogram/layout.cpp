/*
 * Holds the queries on a layout definition and the helpers that build its parts. The helpers
 * return columns and objects with just the fields of their kind filled in; the methods of
 * LayoutDef then derive from these lists what prints, how wide the paper must be and which select
 * fetches the data. find_layout() keeps the finished definitions under their lower-case names and
 * hands them out read-only.
 */
#include "printprogram/layout.h"

#include "printprogram/layouts.h"

#include <QHash>
#include <QRect>
#include <algorithm>

namespace docjet {

// Groups count from 1, so group 1 is groups[0]. value() gives a default-made entry for a group
// that does not exist, where indexing would go out of bounds.
int LayoutDef::bandHeight(Band band, int group) const
{
    switch (band) {
    case Band::Header:
        return headerHeight;
    case Band::Detail:
        return detailHeight;
    case Band::Summary:
        return summaryHeight;
    case Band::Footer:
        return footerHeight;
    case Band::GroupHeader:
        return groups.value(group - 1).headerHeight;
    case Band::GroupTrailer:
        return groups.value(group - 1).trailerHeight;
    }
    return 0;
}

// An object prints when it is visible and its top lies above the band's lower edge: in a band 80
// high, y = 79 prints and y = 80 does not. A line may be drawn upwards, so its top is the smaller
// y. Group 0 is read as group 1.
bool LayoutDef::prints(const LayoutObject &o) const
{
    const bool groupBand = o.band == Band::GroupHeader || o.band == Band::GroupTrailer;
    const int top = o.kind == ObjectKind::Line ? std::min(o.y, o.y2) : o.y;
    return o.visible && top < bandHeight(o.band, groupBand ? std::max(1, o.group) : 1);
}

// Gives the rightmost end of the objects that print, measured from 0: one at x 100 with width 250
// needs 350. Without such an object it is 0.
int LayoutDef::width() const
{
    // Hidden columns and objects parked below their band or in a band of
    // height 0 take no room on paper.
    int right = 0;
    for (const LayoutObject &o : objects) {
        if (!prints(o))
            continue;
        const int end = o.kind == ObjectKind::Line ? std::max(o.x, o.x2) : o.x + o.width;
        right = std::max(right, end);
    }
    return right;
}

// A column with an expression is selected under its own name: joined_column("a", "b", ...) becomes
// "a.b as a_b". Only the key's value is a parameter, to be bound by the caller; names, expressions
// and the from part enter the statement as they stand, so they must never come from input.
QString LayoutDef::selectSql() const
{
    QStringList list;
    for (const ResultColumn &c : columns)
        list << (c.expression.isEmpty() ? c.name : c.expression + QStringLiteral(" as ") + c.name);
    return QStringLiteral("select ") + list.join(QStringLiteral(", ")) + QStringLiteral(" from ") + from
           + QStringLiteral(" where ") + keyColumn + QStringLiteral(" = ?");
}

// The first match wins when a name occurs twice, and nullptr means none. The pointer leads into
// objects, so adding or removing objects can make it invalid.
const LayoutObject *LayoutDef::object(const QString &name) const
{
    for (const LayoutObject &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

// For changing an object in place, under the same rules for the pointer as the const version.
LayoutObject *LayoutDef::object(const QString &name)
{
    // Non-const access detaches the shared list, so a layout in use never
    // changes the registered definition.
    for (LayoutObject &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

// The table is built at the first call and never changed, so the pointer stays valid until the
// program ends. Copy the definition before altering it. Names differing only in case share one
// key, and the later one would replace the earlier.
const LayoutDef *find_layout(const QString &name)
{
    static const QHash<QString, LayoutDef> layouts = [] {
        QHash<QString, LayoutDef> all;
        for (LayoutDef def : {purchase_order_layout(), receipt_layout(), delivery_note_layout(),
                              purchase_card_layout(), sales_card_layout(), processing_order_layout()})
            all.insert(def.name.toLower(), def);
        return all;
    }();
    const auto it = layouts.constFind(name.toLower());
    return it == layouts.constEnd() ? nullptr : &*it;
}

namespace {

// Fills what all kinds of object have in common; everything else keeps the defaults of
// LayoutObject until the caller sets it. What source means depends on the kind: the text itself, a
// column's name or an expression.
LayoutObject placed(const QString &name, ObjectKind kind, Band band, QRect at, const QString &source,
                    FontSpec font = {})
{
    LayoutObject o;
    o.name = name;
    o.kind = kind;
    o.band = band;
    o.x = at.x(), o.y = at.y(), o.width = at.width(), o.height = at.height();
    o.source = source;
    o.font = std::move(font);
    return o;
}

} // namespace

FontSpec song(double points, bool bold)
{
    return {QStringLiteral("宋体"), points, bold};
}

FontSpec kai(double points, bool bold)
{
    return {QStringLiteral("楷体_GB2312"), points, bold};
}

FontSpec arial(double points, bool bold)
{
    return {QStringLiteral("Arial"), points, bold};
}

// The third field changes its meaning with the type: a length here, decimal places in
// decimal_column(), and 0 for long and datetime columns. With an empty expression selectSql()
// selects the name itself.
ResultColumn text_column(const QString &name, int length, const QString &expression)
{
    return {name, ColumnType::Text, length, expression};
}

ResultColumn decimal_column(const QString &name, int places, const QString &expression)
{
    return {name, ColumnType::Decimal, places, expression};
}

ResultColumn long_column(const QString &name, const QString &expression)
{
    return {name, ColumnType::Long, 0, expression};
}

ResultColumn datetime_column(const QString &name, const QString &expression)
{
    return {name, ColumnType::DateTime, 0, expression};
}

// The table's name goes into the column's name, so equally named columns of two joined tables stay
// apart in the result.
ResultColumn joined_column(const QString &table, const QString &column, ColumnType type, int size)
{
    return {table + QLatin1Char('_') + column, type, size, table + QLatin1Char('.') + column};
}

LayoutObject text_object(const QString &name, Band band, int x, int y, int width, int height, const QString &text,
                         Align align, FontSpec font)
{
    LayoutObject o = placed(name, ObjectKind::Text, band, {x, y, width, height}, text, std::move(font));
    o.align = align;
    return o;
}

// The column's name serves as the object's name too, so object() finds the object by its column.
LayoutObject column_object(const QString &column, Band band, int x, int y, int width, int height,
                           const QString &format, FontSpec font)
{
    LayoutObject o = placed(column, ObjectKind::Column, band, {x, y, width, height}, column, std::move(font));
    o.format = format;
    return o;
}

// Unlike a column's object, this one has a name apart from its source, since an expression is no
// handle for looking it up.
LayoutObject compute_object(const QString &name, Band band, int x, int y, int width, int height,
                            const QString &expression, const QString &format, FontSpec font)
{
    LayoutObject o = placed(name, ObjectKind::Compute, band, {x, y, width, height}, expression, std::move(font));
    o.format = format;
    return o;
}

// Only the first end goes through placed(), with width and height 0; the second is kept in x2 and
// y2, which is why prints() and width() treat lines separately.
LayoutObject line_object(const QString &name, Band band, int x1, int y1, int x2, int y2, int penWidth,
                         quint32 color)
{
    LayoutObject o = placed(name, ObjectKind::Line, band, {x1, y1, 0, 0}, {});
    o.x2 = x2, o.y2 = y2;
    o.penWidth = penWidth;
    o.color = color;
    return o;
}

LayoutObject boxed_heading(const QString &name, Band band, int x, int y, int width, int height, const QString &text,
                           FontSpec font)
{
    LayoutObject o = text_object(name, band, x, y, width, height, text, Align::Center, std::move(font));
    o.boxed = true;
    return o;
}

// Appends three texts to the summary band. They print only where their y is less than
// summaryHeight, and they count towards width(). The names come from the caller because object()
// finds objects by name; the maker's text is just the word "text" at this point.
void add_signatures(LayoutDef &def, const Signatures &s)
{
    def.objects << text_object(s.managerName, Band::Summary, s.manager.x(), s.manager.y(), s.manager.width(),
                               s.manager.height(), QStringLiteral("业务经理："), Align::Left, s.font)
                << text_object(s.clerkName, Band::Summary, s.clerk.x(), s.clerk.y(), s.clerk.width(), s.clerk.height(),
                               QStringLiteral("内勤核算："), Align::Left, s.font)
                << text_object(s.makerName, Band::Summary, s.maker.x(), s.maker.y(), s.maker.width(), s.maker.height(),
                               QStringLiteral("text"), Align::Right, s.font);
}

// Has no source, and unlike a line it is described by width and height, so x2 and y2 stay unused.
LayoutObject rectangle_object(const QString &name, Band band, int x, int y, int width, int height, int penWidth,
                              quint32 color)
{
    LayoutObject o = placed(name, ObjectKind::Rectangle, band, {x, y, width, height}, {});
    o.penWidth = penWidth;
    o.color = color;
    return o;
}

} // namespace docjet
