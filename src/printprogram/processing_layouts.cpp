// The processing order: the stock cards of one order as a plain table with
// per-order and overall totals. It keeps the column names as its headings
// and has no organisation heading or maker line for the window to set.
#include "printprogram/layouts.h"

namespace docjet {

// The three levels of output come from the bands: jgdh once in each group header, the other
// columns on each detail row, and totals in the group trailer and the summary.
LayoutDef processing_order_layout()
{
    LayoutDef def;
    def.name = QStringLiteral("dw_jg");
    def.from = QStringLiteral("qm_jg");
    def.keyColumn = QStringLiteral("qm_jg.jgdh");
    def.columns = {text_column(QStringLiteral("jgdh"), 20), text_column(QStringLiteral("jhh"), 20),
                   text_column(QStringLiteral("jsfgs"), 40), text_column(QStringLiteral("cp"), 40),
                   text_column(QStringLiteral("gg"), 50),    text_column(QStringLiteral("cz"), 40),
                   text_column(QStringLiteral("ys"), 30),    text_column(QStringLiteral("dj"), 30),
                   decimal_column(QStringLiteral("sl"), 3),  long_column(QStringLiteral("js"))};
    def.headerHeight = 288;
    def.detailHeight = 108;
    def.summaryHeight = 116;
    def.footerHeight = 116;
    // One group level: a new group starts where jgdh changes, with a header 108 units high and a
    // trailer of 116.
    def.groups = {{{QStringLiteral("jgdh")}, 108, 116}};
    // Nearly ten inches of columns: across the sheet they lose the least size.
    def.landscape = true;

    const FontSpec plain = arial(12), bold = arial(12, true);
    // The two thin rectangles enclose the row of headings, which fills y 192 to 268. They also
    // reach furthest right: 9861 units are about 25.7 inches, so Report::layOut() shrinks the
    // page, to roughly 0.43 on landscape A4 with these margins.
    def.objects << text_object(QStringLiteral("t_1"), Band::Header, 0, 4, 786, 76, QStringLiteral("Qm_jg Report"),
                               Align::Left, bold)
                << compute_object(QStringLiteral("compute_1"), Band::Header, 0, 80, 713, 76, QStringLiteral("today()"),
                                  QStringLiteral("[shortdate]"), bold)
                << rectangle_object(QStringLiteral("r_1"), Band::Header, 0, 156, 9861, 16, 1, kWindowText)
                << rectangle_object(QStringLiteral("r_2"), Band::Header, 0, 268, 9861, 16, 1, kWindowText);

    // Each entry gives a heading and its column the same x and width, so moving one here moves
    // both. The strings are read as Latin-1 and must stay plain ASCII.
    const struct {
        const char *column, *heading;
        int x, width;
    } columns[] = {
        {"jgdh", "Jgdh", 18, 672},  {"jhh", "Jhh", 709, 672}, {"jsfgs", "Jsfgs", 1399, 1312},
        {"cp", "Cp", 2729, 1312},   {"gg", "Gg", 4059, 1632}, {"cz", "Cz", 5710, 1312},
        {"ys", "Ys", 7040, 992},    {"dj", "Dj", 8050, 992},  {"sl", "Sl", 9056, 384},
        {"js", "Js", 9458, 384},
    };
    // jgdh goes to the group header, which is drawn with the group's first row; in the detail band
    // it would repeat on each line. A column's box ends at 16 + 88 = 104, inside the detail height
    // of 108 and the group header's 108.
    for (const auto &c : columns) {
        const QString column = QString::fromLatin1(c.column);
        def.objects << text_object(column + QStringLiteral("_t"), Band::Header, c.x, 192, c.width, 76,
                                   QString::fromLatin1(c.heading), Align::Center, plain)
                    << column_object(column, column == QLatin1String("jgdh") ? Band::GroupHeader : Band::Detail, c.x,
                                     16, c.width, 88, QStringLiteral("[general]"), plain);
    }

    // The totals repeat the x and width of sl (9056) and js (9458), so they stand under their
    // columns; if either moves in the table above, these must follow. The page count in the footer
    // is known at drawing time because all pages are laid out first.
    def.objects << compute_object(QStringLiteral("compute_2"), Band::GroupTrailer, 9056, 16, 384, 88,
                                  QStringLiteral("sum(sl for group 1)"), QStringLiteral("[general]"), bold)
                << compute_object(QStringLiteral("compute_3"), Band::GroupTrailer, 9458, 16, 384, 88,
                                  QStringLiteral("sum(js for group 1)"), QStringLiteral("[general]"), bold)
                << compute_object(QStringLiteral("compute_4"), Band::Summary, 9056, 16, 384, 88,
                                  QStringLiteral("sum(sl for all)"), QStringLiteral("[general]"), bold)
                << compute_object(QStringLiteral("compute_5"), Band::Summary, 9458, 16, 384, 88,
                                  QStringLiteral("sum(js for all)"), QStringLiteral("[general]"), bold)
                << compute_object(QStringLiteral("compute_6"), Band::Footer, 5, 4, 699, 76,
                                  QStringLiteral("'Page ' + page() + ' of ' + pagecount()"), QStringLiteral("[general]"),
                                  bold);
    return def;
}

} // namespace docjet
