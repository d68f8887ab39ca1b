// The delivery note: every line of one sales note, under a header of the
// note's customer, warehouse, category, salesman and fees.
#include "printprogram/layouts.h"

namespace docjet {

// Builds a fresh layout definition on each call and returns it by value, reading no rows itself.
// The column list says what the query fetches, the heights and the group say how rows fall into
// bands, and the objects then name those columns by text to place them. A column renamed in the
// list must therefore be renamed in the objects, the group and the sums as well. Positions are
// counted from the top-left of an object's own band, so a band's height and the boxes in it have
// to change together.
LayoutDef delivery_note_layout()
{
    LayoutDef def;
    def.name = QStringLiteral("dw_xs");
    def.from = QStringLiteral("c_xs");
    def.keyColumn = QStringLiteral("c_xs.销售调拨单号");
    // Until the delivery is confirmed 实发数量 and 实发件数 are empty: the
    // note then gives out what it was written for.
    def.columns = {text_column(QStringLiteral("购货单位"), 60),
                   text_column(QStringLiteral("销售类别"), 10),
                   text_column(QStringLiteral("业务员"), 12),
                   text_column(QStringLiteral("仓库"), 20),
                   decimal_column(QStringLiteral("运费")),
                   decimal_column(QStringLiteral("吊费")),
                   text_column(QStringLiteral("进货单号"), 20),
                   text_column(QStringLiteral("产地"), 20),
                   text_column(QStringLiteral("产品名称"), 20),
                   text_column(QStringLiteral("规格"), 20),
                   text_column(QStringLiteral("材质"), 20),
                   text_column(QStringLiteral("颜色"), 10),
                   decimal_column(QStringLiteral("调拨数量")),
                   long_column(QStringLiteral("调拨件数")),
                   text_column(QStringLiteral("销售调拨单号"), 20),
                   text_column(QStringLiteral("备注"), 50),
                   decimal_column(QStringLiteral("实发数量"), 4, QStringLiteral("coalesce(实发数量, 调拨数量)")),
                   long_column(QStringLiteral("实发件数"), QStringLiteral("coalesce(实发件数, 调拨件数)")),
                   datetime_column(QStringLiteral("开单日期")),
                   text_column(QStringLiteral("执行部门"), 40)};
    // The lowest header row starts at 448 and is 56 high, so it ends at 504; a further row needs a
    // greater height here.
    def.headerHeight = 512;
    def.detailHeight = 68;
    def.summaryHeight = 72;
    def.footerHeight = 0;
    // A change in any one of these five columns begins a new group, and the sums "for group 1"
    // start again with it.
    def.groups = {{{QStringLiteral("销售调拨单号"), QStringLiteral("购货单位"), QStringLiteral("销售类别"),
                    QStringLiteral("业务员"), QStringLiteral("仓库")},
                   60,
                   0}};

    // The header shows the first row on the page and the fees of its group.
    const auto label = [&](const char *name, const char *text, int x, int y, int width, Align align) {
        def.objects << text_object(QString::fromUtf8(name), Band::Header, x, y, width, 56, QString::fromUtf8(text), align);
    };
    const auto column = [&](const char *name, int x, int y, int width, const char *format = "[general]") {
        // The format goes through fromLatin1, unlike the UTF-8 names, so it can hold no Chinese
        // characters.
        def.objects << column_object(QString::fromUtf8(name), Band::Header, x, y, width, 56, QString::fromLatin1(format));
    };
    // ReportControl::print reads the text of t_1 to name the print job, so this object has to keep
    // its name.
    def.objects << text_object(QStringLiteral("t_1"), Band::Header, 498, 28, 2258, 96,
                               kOwnOrganisation + QStringLiteral("【提货单】"), Align::Center, kai(14, true))
                << text_object(QStringLiteral("t_6"), Band::Header, 1367, 160, 320, 56, QStringLiteral("开单日期："),
                               Align::Left, kai(9))
                << text_object(QStringLiteral("t_5"), Band::Header, 2167, 164, 320, 56, QStringLiteral("调拨单号："),
                               Align::Left, kai(9));
    column("开单日期", 1705, 160, 343, "yyyy-mm-dd");
    column("销售调拨单号", 2523, 164, 663);
    label("购货单位_t", "购货单位", 50, 244, 251, Align::Right);
    column("购货单位", 379, 244, 1230);
    label("仓库_t", "仓库", 1847, 244, 210, Align::Left);
    column("仓库", 2075, 244, 539);
    label("销售类别_t", "销售类别", 50, 312, 251, Align::Right);
    column("销售类别", 379, 312, 352);
    label("业务员_t", "业务员", 805, 312, 251, Align::Right);
    column("业务员", 1134, 312, 416);
    label("运费_t", "运费", 1847, 312, 210, Align::Left);
    // Fees are added up over the group's lines: 100 on one line and 50 on another show 150.
    def.objects << compute_object(QStringLiteral("compute_2"), Band::Header, 2075, 312, 384, 56,
                                  QStringLiteral("sum(运费 for group 1)"));
    label("吊费_t", "吊费", 2551, 312, 210, Align::Left);
    def.objects << compute_object(QStringLiteral("compute_3"), Band::Header, 2779, 312, 384, 56,
                                  QStringLiteral("sum(吊费 for group 1)"));
    label("t_4", "备注", 50, 380, 251, Align::Right);
    LayoutObject remark = column_object(QStringLiteral("备注"), Band::Header, 379, 380, 2807, 56);
    // The same column is placed again in the group header below; a name of its own keeps lookups
    // by object name apart.
    remark.name = QStringLiteral("备注_1");
    def.objects << remark;
    label("t_7", "件重", 46, 448, 251, Align::Right);
    column("执行部门", 379, 448, 2811);

    // Boxed headings over the group's lines; the delivered figures stand
    // under the headings of the note's figures.
    const struct {
        // `heading` is the object's name, `text` what it prints, and `column` the source of the
        // values beneath it.
        const char *heading, *text, *column;
        int x, width;
    } lines[] = {
        {"进货单号_t", "进货单号", "进货单号", 14, 576}, {"产地_t", "产地", "产地", 594, 293},
        {"产品名称_t", "产品名称", "产品名称", 891, 393}, {"规格_t", "规格", "规格", 1289, 594},
        {"材质_t", "材质", "材质", 1888, 325},           {"颜色_t", "颜色", "颜色", 2217, 297},
        {"调拨数量_t", "调拨数量", "实发数量", 2519, 384}, {"调拨件数_t", "调拨件数", "实发件数", 2907, 274},
    };
    // Heading and value share x and width, so they stay aligned. Each box ends 4 or 5 units before
    // the next: 14 + 576 = 590, and the next begins at 594.
    for (const auto &l : lines)
        def.objects << boxed_heading(QString::fromUtf8(l.heading), Band::GroupHeader, l.x, 4, l.width, 56,
                                     QString::fromUtf8(l.text))
                    << column_object(QString::fromUtf8(l.column), Band::Detail, l.x, 0, l.width, 64,
                                     QStringLiteral("[general]"), song(8));
    // Below the group header's height: never printed.
    def.objects << column_object(QStringLiteral("备注"), Band::GroupHeader, 4613, 136, 1353, 56,
                                 QStringLiteral("[general]"), song(10));

    // The quantity as written on the note, placed right of the last visible column, which ends at
    // 2907 + 274 = 3181.
    LayoutObject noteQuantity =
        column_object(QStringLiteral("调拨数量"), Band::Detail, 3479, 0, 384, 64, QStringLiteral("#.000"), song(8));
    LayoutObject notePieces =
        column_object(QStringLiteral("调拨件数"), Band::Detail, 3913, 0, 274, 64, QStringLiteral("#"), song(8));
    noteQuantity.visible = notePieces.visible = false;
    // These sums take the written figures, not the delivered ones shown in the lines: 10 written
    // and 8 delivered count as 10.
    def.objects << noteQuantity << notePieces
                << compute_object(QStringLiteral("compute_4"), Band::GroupTrailer, 3826, 20, 384, 88,
                                  QStringLiteral("sum(调拨数量 for group 1)"), QStringLiteral("[general]"), arial(12))
                << compute_object(QStringLiteral("compute_5"), Band::GroupTrailer, 4229, 20, 384, 88,
                                  QStringLiteral("sum(调拨件数 for group 1)"), QStringLiteral("[general]"), arial(12));

    // The boxes end at 68, 64 and 64, all within the summary height of 72 set above.
    add_signatures(def, {QStringLiteral("t_2"), {59, 12, 274, 56}, QStringLiteral("t_3"), {1403, 8, 274, 56},
                         QStringLiteral("t_8"), {2647, 4, 503, 60}, song(10)});
    return def;
}

} // namespace docjet
