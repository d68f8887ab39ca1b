#pragma once
// A document layout as data: its query (one string argument, the document
// number), its bands and the objects in them. Positions and sizes are layout
// units, 384 to the inch; y counts from the top of the object's band.
#include <QRect>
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

// Colours of the platform the layouts name.
inline constexpr quint32 kWindowText = 33554432;
inline constexpr quint32 kButtonFace = 67108864;
inline constexpr quint32 kRuleColour = 268435456;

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
    quint32 color = kWindowText;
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
    QString from;      // the FROM clause, joins included
    QString keyColumn; // compared with the argument by equality
    QVector<ResultColumn> columns;
    int headerHeight = 0, detailHeight = 0, summaryHeight = 0, footerHeight = 0;
    QVector<GroupSpec> groups; // level 1 first
    QVector<LayoutObject> objects;
    Margins margins;
    bool landscape = false;

    // The height of a band; group bands by their level (1 the first).
    int bandHeight(Band band, int group = 1) const;
    // Whether an object ever prints: visible, and starting inside a band that
    // has a height.
    bool prints(const LayoutObject &object) const;
    // As wide as the rightmost object that prints.
    int width() const;
    QString selectSql() const;
    const LayoutObject *object(const QString &name) const;
    LayoutObject *object(const QString &name);
};

// The layouts the print program knows, found by name without regard to letter
// case; nullptr for an unknown name.
const LayoutDef *find_layout(const QString &name);

// Shorthands for declaring layouts.
FontSpec song(double points = 9, bool bold = false); // 宋体
FontSpec kai(double points, bool bold = false);      // 楷体_GB2312
FontSpec arial(double points, bool bold = false);
ResultColumn text_column(const QString &name, int length, const QString &expression = {});
ResultColumn decimal_column(const QString &name, int places = 4, const QString &expression = {});
ResultColumn long_column(const QString &name, const QString &expression = {});
ResultColumn datetime_column(const QString &name, const QString &expression = {});
// A column of a joined table, named table_column as the joined layouts name them.
ResultColumn joined_column(const QString &table, const QString &column, ColumnType type, int size = 0);
LayoutObject text_object(const QString &name, Band band, int x, int y, int width, int height, const QString &text,
                         Align align = Align::Right, FontSpec font = {});
LayoutObject column_object(const QString &column, Band band, int x, int y, int width, int height,
                           const QString &format = QStringLiteral("[general]"), FontSpec font = {});
LayoutObject compute_object(const QString &name, Band band, int x, int y, int width, int height,
                            const QString &expression, const QString &format = QStringLiteral("[general]"),
                            FontSpec font = {});
LayoutObject line_object(const QString &name, Band band, int x1, int y1, int x2, int y2, int penWidth,
                         quint32 color);
// A line heading: centred in a box.
LayoutObject boxed_heading(const QString &name, Band band, int x, int y, int width, int height, const QString &text,
                           FontSpec font = {});
// The summary band's two signature labels and the maker line's placeholder
// "text", which the window replaces by the maker's name.
struct Signatures {
    QString managerName; // "业务经理："
    QRect manager;
    QString clerkName; // "内勤核算："
    QRect clerk;
    QString makerName;
    QRect maker;
    FontSpec font;
};
void add_signatures(LayoutDef &def, const Signatures &s);
LayoutObject rectangle_object(const QString &name, Band band, int x, int y, int width, int height, int penWidth,
                              quint32 color);

} // namespace docjet
