#pragma once
// A document layout as data: its query (one string argument, the document
// number), its bands and the objects in them. Positions and sizes are layout
// units, 384 to the inch; y counts from the top of the object's band.
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace docjet {

enum class Band { Header, GroupHeader, Detail, GroupTrailer, Summary, Footer };
enum class ObjectKind { Text, Column, Compute, Line, Rectangle };
enum class Align { Left, Right, Center };
enum class ColumnType { Text, Decimal, Long, DateTime };

inline constexpr double kUnitsPerInch = 384.0;

struct FontSpec {
    QString face = QStringLiteral("宋体");
    double points = 9;
    bool bold = false;
};

struct LayoutObject {
    QString name;
    ObjectKind kind = ObjectKind::Text;
    Band band = Band::Detail;
    int group = 0; // group level of a group header or trailer object (0: the first)
    int x = 0, y = 0, width = 0, height = 0;
    // Text: the text. Column: the result column. Compute: the expression.
    QString source;
    QString format = QStringLiteral("[general]");
    FontSpec font;
    Align align = Align::Left;
    bool visible = true;
    bool boxed = false;
    // Lines run from (x, y) to (x2, y2); lines and rectangles use the pen.
    int x2 = 0, y2 = 0;
    int penWidth = 1;
    quint32 color = 33554432; // the window-text colour
};

struct ResultColumn {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;       // text length or decimal places
    QString expression; // SQL of the column; empty: the name
};

struct GroupSpec {
    QStringList by; // a new group starts where any of these changes
    int headerHeight = 0;
    int trailerHeight = 0;
};

struct Margins {
    int left = 110, right = 110, top = 96, bottom = 96;
};

struct LayoutDef {
    QString name;
    QString from;      // the FROM clause
    QString keyColumn; // compared with the argument by equality
    QVector<ResultColumn> columns;
    int headerHeight = 0, detailHeight = 0, summaryHeight = 0, footerHeight = 0;
    QVector<GroupSpec> groups; // level 1 first
    QVector<LayoutObject> objects;
    Margins margins;

    // As wide as the rightmost object.
    int width() const;
    QString selectSql() const;
    const LayoutObject *object(const QString &name) const;
    LayoutObject *object(const QString &name);
};

// The layouts the print program knows, found by name without regard to letter
// case; nullptr for an unknown name.
const LayoutDef *find_layout(const QString &name);

// Shorthands for declaring layouts.
LayoutObject text_object(const QString &name, Band band, int x, int y, int width, int height, const QString &text,
                         Align align = Align::Right, FontSpec font = {});
LayoutObject column_object(const QString &column, Band band, int x, int y, int width, int height,
                           const QString &format = QStringLiteral("[general]"), FontSpec font = {});
LayoutObject compute_object(const QString &name, Band band, int x, int y, int width, int height,
                            const QString &expression, const QString &format = QStringLiteral("[general]"),
                            FontSpec font = {});
LayoutObject line_object(const QString &name, Band band, int x1, int y1, int x2, int y2, int penWidth,
                         quint32 color);

} // namespace docjet
