#include "printprogram/layout.h"

#include "printprogram/layouts.h"

#include <QHash>
#include <QRect>
#include <algorithm>

namespace docjet {

int LayoutDef::width() const
{
    int right = 0;
    for (const LayoutObject &o : objects) {
        const int end = o.kind == ObjectKind::Line ? std::max(o.x, o.x2) : o.x + o.width;
        right = std::max(right, end);
    }
    return right;
}

QString LayoutDef::selectSql() const
{
    QStringList list;
    for (const ResultColumn &c : columns)
        list << (c.expression.isEmpty() ? c.name : c.expression);
    return QStringLiteral("select ") + list.join(QStringLiteral(", ")) + QStringLiteral(" from ") + from
           + QStringLiteral(" where ") + keyColumn + QStringLiteral(" = ?");
}

const LayoutObject *LayoutDef::object(const QString &name) const
{
    for (const LayoutObject &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

LayoutObject *LayoutDef::object(const QString &name)
{
    // Non-const access detaches the shared list, so a layout in use never
    // changes the registered definition.
    for (LayoutObject &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

const LayoutDef *find_layout(const QString &name)
{
    static const QHash<QString, LayoutDef> layouts = [] {
        QHash<QString, LayoutDef> all;
        for (LayoutDef def : {purchase_order_layout(), receipt_layout()})
            all.insert(def.name.toLower(), def);
        return all;
    }();
    const auto it = layouts.constFind(name.toLower());
    return it == layouts.constEnd() ? nullptr : &*it;
}

namespace {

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

LayoutObject text_object(const QString &name, Band band, int x, int y, int width, int height, const QString &text,
                         Align align, FontSpec font)
{
    LayoutObject o = placed(name, ObjectKind::Text, band, {x, y, width, height}, text, std::move(font));
    o.align = align;
    return o;
}

LayoutObject column_object(const QString &column, Band band, int x, int y, int width, int height,
                           const QString &format, FontSpec font)
{
    LayoutObject o = placed(column, ObjectKind::Column, band, {x, y, width, height}, column, std::move(font));
    o.format = format;
    return o;
}

LayoutObject compute_object(const QString &name, Band band, int x, int y, int width, int height,
                            const QString &expression, const QString &format, FontSpec font)
{
    LayoutObject o = placed(name, ObjectKind::Compute, band, {x, y, width, height}, expression, std::move(font));
    o.format = format;
    return o;
}

LayoutObject line_object(const QString &name, Band band, int x1, int y1, int x2, int y2, int penWidth,
                         quint32 color)
{
    LayoutObject o = placed(name, ObjectKind::Line, band, {x1, y1, 0, 0}, {});
    o.x2 = x2, o.y2 = y2;
    o.penWidth = penWidth;
    o.color = color;
    return o;
}

} // namespace docjet
