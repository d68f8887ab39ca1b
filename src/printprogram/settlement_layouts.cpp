// The purchase and sales settlement cards: the card with the partner's
// register data, its settled lines with what remains to be invoiced, and
// the group totals. The two are twins; what differs is their data below.
#include "printprogram/layouts.h"

#include <QLine>
#include <vector>

namespace docjet {

namespace {

// A partner is found by name and kind. A line whose partner is missing still
// prints, with empty register fields, and a name registered twice is read
// from its first row only, so no line is lost or printed twice.
QString partnerJoin(const QString &nameColumn, const char *kind)
{
    // min(p.ID) yields one ID or null, and a null matches no register row, so the left join keeps
    // the line with null register columns. Both arguments enter the SQL as they stand, the name as
    // a column reference and the kind between quotes: pass a qualified column name, not a value.
    return QStringLiteral(" left join t_yhda on t_yhda.ID = (select min(p.ID) from t_yhda p where p.用户名称 = %1 "
                          "and p.性质 = '%2')")
        .arg(nameColumn, QString::fromUtf8(kind));
}

// A group is one card with one partner's register data: the card's and the
// register's columns.
QStringList cardGroup(const LayoutDef &def)
{
    // Reads def.columns, so those must be filled before the call; from an empty list the group
    // gets no columns. The prefix cw_hsk_ covers both cards, cw_hsk_jh_ and cw_hsk_xs_. Line
    // columns, c_jh_ or c_xs_, stay out, since with them in, lines that differ in number or
    // product would no longer share a group.
    QStringList by;
    for (const ResultColumn &c : def.columns)
        if (c.name.startsWith(QLatin1String("cw_hsk_")) || c.name.startsWith(QLatin1String("t_yhda_")))
            by << c.name;
    return by;
}

// A value printed in the group header beside its label. The column is the result name with
// underscores, such as cw_hsk_jh_申请时间, and has to be among def.columns. Column names are read as
// UTF-8 but formats as Latin-1, so a format must stay plain ASCII.
struct Field {
    const char *column; // result column
    int x, y, width, height;
    const char *format;
    FontSpec font;
};

// A caption of the group header together with the values it introduces. One caption may have
// several: 地址、电话 carries the address and the telephone, each with a place of its own.
struct Label {
    const char *name, *text;
    int x, y, width, height;
    Align align;
    FontSpec font;
    // Their positions are not offsets from the label, so moving a label means moving its fields as
    // well.
    std::vector<Field> fields;
};

// One column of the line table. Its heading goes to the group header and its value to the detail
// band, so a single entry keeps the two aligned.
struct LineColumn {
    const char *heading, *text;
    int x, width;
    // With an expression set, column is not a result column but the name given to the computed
    // field, and the totals refer to it by that name.
    const char *column, *format;
    int columnX, columnWidth;         // -1: as the heading
    const char *expression = nullptr; // a computed field in place of a column
};

// A sum in the group trailer. Top, height and font are common to the row of totals, so an entry
// gives only its horizontal place. Its name must differ from that of the computed line field, as
// both are computed objects of the same layout.
struct Total {
    const char *name, *expression, *format;
    int x, width;
};

// The data of one card, filled by position in the two functions below: a member added or moved
// here shifts the values after it in both. Vertical places are relative to the object's own band:
// line headings to the group header, detailY to the detail band, rule and totals to the group
// trailer.
struct Card {
    const char *name, *heading;
    QRect headingAt;
    int lineHeadingY, detailY;
    FontSpec lineHeadingFont;
    std::vector<Label> block;
    std::vector<LineColumn> lines;
    QLine trailerRule;
    int totalsY;
    FontSpec totalsFont;
    std::vector<Total> totals;
};

// Turns the card's data into layout objects and appends them in the order title, block, line
// table, rule, totals. It sets the layout's name but not its source, columns, band heights or
// groups, which stay with the caller.
void addCard(LayoutDef &def, const Card &card)
{
    def.name = QString::fromLatin1(card.name);
    // The title has to keep the name t_1: w_main::selectLayout finds it by that name and replaces
    // the whole text with the request's organisation name and heading. With an empty heading the
    // text given here stands.
    def.objects << text_object(QStringLiteral("t_1"), Band::Header, card.headingAt.x(), card.headingAt.y(),
                               card.headingAt.width(), card.headingAt.height(),
                               kOwnOrganisation + QString::fromUtf8(card.heading), Align::Center, kai(14, true));
    for (const Label &l : card.block) {
        def.objects << text_object(QString::fromUtf8(l.name), Band::GroupHeader, l.x, l.y, l.width, l.height,
                                   QString::fromUtf8(l.text), l.align, l.font);
        for (const Field &f : l.fields)
            def.objects << column_object(QString::fromUtf8(f.column), Band::GroupHeader, f.x, f.y, f.width, f.height,
                                         QString::fromLatin1(f.format), f.font);
    }
    for (const LineColumn &c : card.lines) {
        // Headings sit in the group header, so they come with each card group. Their height of 56
        // is tied to def.groups: lineHeadingY + 56 makes 408 for purchases and 384 for sales, the
        // numbers given there.
        def.objects << boxed_heading(QString::fromUtf8(c.heading), Band::GroupHeader, c.x, card.lineHeadingY, c.width,
                                     56, QString::fromUtf8(c.text), card.lineHeadingFont);
        // Place and width fall back separately. 入库金额 gives -1 and 270, so its cell starts at the
        // heading's 2331 but is 270 wide, not 274. 已开票额 gives 2606 and 283 against the heading's
        // 2610 and 279, so both end at 2889.
        const int x = c.columnX < 0 ? c.x : c.columnX;
        const int width = c.columnWidth < 0 ? c.width : c.columnWidth;
        const QString column = QString::fromUtf8(c.column), format = QString::fromLatin1(c.format);
        // An entry that leaves the expression out gets a null pointer from the member's default
        // and prints its column. The computed case works line by line: 1000 received and 300
        // invoiced gives 700 remaining.
        if (c.expression)
            def.objects << compute_object(column, Band::Detail, x, card.detailY, width, 64,
                                          QString::fromUtf8(c.expression), format, song(8));
        else
            def.objects << column_object(column, Band::Detail, x, card.detailY, width, 64, format, song(8));
    }
    def.objects << line_object(QStringLiteral("l_1"), Band::GroupTrailer, card.trailerRule.x1(), card.trailerRule.y1(),
                               card.trailerRule.x2(), card.trailerRule.y2(), 5, kWindowText);
    // The sums run over group 1, the single entry of def.groups, so each card group gets its own
    // totals. A sum over a computed line field depends on that field's name in the same layout.
    for (const Total &t : card.totals)
        def.objects << compute_object(QString::fromLatin1(t.name), Band::GroupTrailer, t.x, card.totalsY, t.width, 60,
                                      QString::fromUtf8(t.expression), QString::fromLatin1(t.format), card.totalsFont);
}

} // namespace

// The order of steps matters: def.columns has to be complete before cardGroup reads it, and the
// totals' expressions rely on the group defined from it.
LayoutDef purchase_card_layout()
{
    LayoutDef def;
    // Because of the inner join a card without settled lines gives no rows. The register row is
    // looked up by each line's 供应商, so lines of one card with different suppliers can carry
    // different register data and fall into different groups. The supplier name printed in the
    // block is the card's own 用户名称.
    def.from = QStringLiteral("cw_hsk_jh inner join c_jh on c_jh.进货结算 = cw_hsk_jh.进货核算卡号")
               + partnerJoin(QStringLiteral("c_jh.供应商"), "上");
    // Written as table.column, as in the join, unlike the underscored result names that the layout
    // objects use.
    def.keyColumn = QStringLiteral("cw_hsk_jh.进货核算卡号");
    const QString card = QStringLiteral("cw_hsk_jh"), line = QStringLiteral("c_jh"), partner = QStringLiteral("t_yhda");
    // A column that a label, line, total or hidden field refers to has to be listed here. The
    // table name becomes the prefix of the result name, c_jh and 备注 giving c_jh_备注, and cardGroup
    // chooses by that prefix.
    def.columns = {joined_column(card, QStringLiteral("进货核算卡号"), ColumnType::Text, 15),
                   joined_column(card, QStringLiteral("申请时间"), ColumnType::DateTime),
                   joined_column(card, QStringLiteral("用户名称"), ColumnType::Text, 40),
                   joined_column(card, QStringLiteral("机构名称"), ColumnType::Text, 40),
                   joined_column(line, QStringLiteral("备注"), ColumnType::Text, 120),
                   joined_column(partner, QStringLiteral("税号"), ColumnType::Text, 20),
                   joined_column(partner, QStringLiteral("地址"), ColumnType::Text, 50),
                   joined_column(partner, QStringLiteral("联系电话"), ColumnType::Text, 15),
                   joined_column(partner, QStringLiteral("帐号"), ColumnType::Text, 40),
                   joined_column(partner, QStringLiteral("开户银行"), ColumnType::Text, 40),
                   joined_column(line, QStringLiteral("进货号"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("输入日期"), ColumnType::DateTime),
                   joined_column(line, QStringLiteral("产品名称"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("规格"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("材质"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("颜色"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("等级"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("产地"), ColumnType::Text, 30),
                   joined_column(line, QStringLiteral("入库数量"), ColumnType::Decimal, 4),
                   joined_column(line, QStringLiteral("入库件数"), ColumnType::Long),
                   joined_column(line, QStringLiteral("估计进价"), ColumnType::Decimal, 4),
                   joined_column(line, QStringLiteral("入库金额"), ColumnType::Decimal, 4),
                   joined_column(line, QStringLiteral("发票总金额"), ColumnType::Decimal, 4)};
    def.headerHeight = 164;
    def.detailHeight = 60;
    def.summaryHeight = 92;
    def.footerHeight = 0;
    // The group has nine columns, four of the card and five of the register. 408 is the top of the
    // line headings plus their height, 352 + 56, so moving the headings means changing both
    // numbers.
    def.groups = {{cardGroup(def), 408, 92}};

    const FontSpec s9 = song(9), s10 = song(10);
    // Here compute_1 is the line's remainder and compute_7 its sum. The sales card has compute_6
    // for the remainder and compute_1 for the invoiced total, so an expression copied from one
    // card to the other needs its names changed.
    const Card layout{
        "dw_hsk_jh",
        "【结算卡-采购】",
        {279, 36, 2437, 88},
        352,
        0,
        song(8),
        {
            {"t_23", "申请时间：", 1166, 8, 274, 56, Align::Center, kai(9),
             {{"cw_hsk_jh_申请时间", 1513, 8, 466, 56, "yyyy-mm-dd", s9}}},
            {"t_24", "结算号：", 2048, 8, 219, 56, Align::Center, kai(9),
             {{"cw_hsk_jh_进货核算卡号", 2295, 8, 805, 56, "[general]", s9}}},
            {"t_4", "供应商：", 41, 112, 256, 60, Align::Right, s10,
             {{"cw_hsk_jh_用户名称", 306, 112, 1312, 60, "[general]", s10}}},
            {"t_7", "税号：", 1595, 112, 165, 60, Align::Right, s9, {{"t_yhda_税号", 1778, 112, 672, 60, "[general]", s10}}},
            {"t_5", "机构：", 101, 188, 192, 60, Align::Right, s10,
             {{"cw_hsk_jh_机构名称", 302, 188, 1312, 60, "[general]", s10}}},
            {"t_8", "地址、电话：", 1431, 188, 329, 60, Align::Right, s9,
             {{"t_yhda_地址", 1778, 188, 1015, 60, "[general]", s10},
              {"t_yhda_联系电话", 2802, 188, 402, 60, "[general]", s10}}},
            // The remark of the group's first purchase line.
            {"t_6", "备注：", 105, 264, 192, 60, Align::Right, s10, {{"c_jh_备注", 302, 264, 677, 60, "[general]", s10}}},
            {"t_9", "开户行、帐号：", 1312, 264, 448, 60, Align::Right, s9,
             {{"t_yhda_开户银行", 1783, 264, 558, 60, "[general]", s10},
              {"t_yhda_帐号", 2345, 264, 859, 60, "[general]", s10}}},
        },
        {
            {"t_11", "进货号", 9, 439, "c_jh_进货号", "[general]", -1, -1},
            {"t_12", "输入日期", 453, 261, "c_jh_输入日期", "yyyy-mm-dd", -1, -1},
            {"t_13", "产品名称", 718, 251, "c_jh_产品名称", "[general]", -1, -1},
            {"t_14", "规格", 974, 375, "c_jh_规格", "[general]", -1, -1},
            {"t_15", "颜色", 1353, 169, "c_jh_颜色", "[general]", -1, -1},
            {"t_16", "产地", 1527, 155, "c_jh_产地", "[general]", -1, -1},
            {"t_17", "入库数", 1687, 256, "c_jh_入库数量", "#.000", -1, -1},
            {"t_18", "件数", 1947, 123, "c_jh_入库件数", "#", -1, -1},
            {"t_19", "进价", 2075, 251, "c_jh_估计进价", "#.00", -1, -1},
            {"t_20", "入库金额", 2331, 274, "c_jh_入库金额", "#.00", -1, 270},
            {"t_21", "已开票额", 2610, 279, "c_jh_发票总金额", "#.00", 2606, 283},
            {"t_22", "剩余金额", 2894, 293, "compute_1", "#.00", -1, -1, " c_jh_入库金额  -  c_jh_发票总金额 "},
        },
        {9, 0, 3186, 0},
        20,
        song(8, true),
        {
            {"compute_2", "sum(c_jh_入库数量 for group 1)", "#.000", 1088, 384},
            {"compute_3", "sum(c_jh_入库件数 for group 1)", "#", 1477, 197},
            // The price column is summed too, like every column of the totals line.
            {"compute_4", "sum(c_jh_估计进价 for group 1)", "#.00", 1678, 384},
            {"compute_5", "sum(c_jh_入库金额 for group 1)", "#.00", 2066, 361},
            {"compute_6", "sum(c_jh_发票总金额 for group 1)", "#.00", 2432, 375},
            {"compute_7", "sum(   compute_1    for group 1 )", "#.00", 2821, 366},
        },
    };
    addCard(def, layout);

    // These two are part of the layout but do not print. Their areas overlap, 82 + 329 = 411
    // against a start at 343, so making both visible would print one over the other.
    LayoutObject grade = column_object(QStringLiteral("c_jh_材质"), Band::GroupTrailer, 82, 20, 329, 60);
    LayoutObject rank = column_object(QStringLiteral("c_jh_等级"), Band::GroupTrailer, 343, 20, 210, 60);
    grade.visible = rank.visible = false;
    // The caption ends at 699 + 233 = 932, clear of the first total at 1088. The sales card prints
    // its totals without such a caption.
    def.objects << text_object(QStringLiteral("t_10"), Band::GroupTrailer, 699, 20, 233, 52, QStringLiteral("合计："),
                               Align::Left, song(8))
                << grade << rank;
    // t_2, t_3 and t_25 are free here: the block and the lines take t_4 to t_9 and t_11 to t_24,
    // and 合计 has t_10. Names should stay unique because w_main changes texts by object name.
    add_signatures(def, {QStringLiteral("t_2"), {155, 8, 379, 76}, QStringLiteral("t_3"), {1257, 4, 434, 76},
                         QStringLiteral("t_25"), {2565, 8, 608, 56}, s9});
    return def;
}

// Takes the same steps in the same order as the purchase card, but has no remark and no hidden
// fields.
LayoutDef sales_card_layout()
{
    LayoutDef def;
    // The register row is looked up by the card's own 用户名称 with the kind 外, so the lines of one
    // card share one partner and one group. Here too a card without lines gives no rows.
    def.from = QStringLiteral("cw_hsk_xs inner join c_xs on c_xs.销售结算 = cw_hsk_xs.销售核算卡号")
               + partnerJoin(QStringLiteral("cw_hsk_xs.用户名称"), "外");
    def.keyColumn = QStringLiteral("cw_hsk_xs.销售核算卡号");
    const QString card = QStringLiteral("cw_hsk_xs"), line = QStringLiteral("c_xs"), partner = QStringLiteral("t_yhda");
    def.columns = {joined_column(card, QStringLiteral("销售核算卡号"), ColumnType::Text, 20),
                   joined_column(card, QStringLiteral("申请时间"), ColumnType::DateTime),
                   joined_column(card, QStringLiteral("用户名称"), ColumnType::Text, 50),
                   joined_column(card, QStringLiteral("机构名称"), ColumnType::Text, 40),
                   joined_column(partner, QStringLiteral("税号"), ColumnType::Text, 20),
                   joined_column(partner, QStringLiteral("地址"), ColumnType::Text, 50),
                   joined_column(partner, QStringLiteral("联系电话"), ColumnType::Text, 15),
                   joined_column(partner, QStringLiteral("开户银行"), ColumnType::Text, 40),
                   joined_column(partner, QStringLiteral("帐号"), ColumnType::Text, 40),
                   joined_column(line, QStringLiteral("销售调单"), ColumnType::Text, 50),
                   joined_column(line, QStringLiteral("开单日期"), ColumnType::DateTime),
                   joined_column(line, QStringLiteral("产品名称"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("规格"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("颜色"), ColumnType::Text, 10),
                   joined_column(line, QStringLiteral("产地"), ColumnType::Text, 20),
                   joined_column(line, QStringLiteral("实发数量"), ColumnType::Decimal, 4),
                   joined_column(line, QStringLiteral("实发件数"), ColumnType::Long),
                   joined_column(line, QStringLiteral("销售价格"), ColumnType::Decimal, 4),
                   joined_column(line, QStringLiteral("总金额"), ColumnType::Decimal, 4),
                   joined_column(line, QStringLiteral("发票金额"), ColumnType::Decimal, 4)};
    def.headerHeight = 176;
    def.detailHeight = 64;
    def.summaryHeight = 72;
    def.footerHeight = 4;
    // 384 is 328 + 56, again the top of the line headings plus their height.
    def.groups = {{cardGroup(def), 384, 92}};

    const FontSpec s9 = song(9);
    // The last column ends at 3090 + 256 = 3346, where the trailer rule ends too, so widening the
    // table means moving the rule. The remainder compute_6 is 总金额 less 发票金额: 500 less 200 leaves
    // 300, and compute_7 adds these up for the group.
    const Card layout{
        "dw_hsk_xs",
        "【结算卡-销售】",
        {233, 48, 2437, 88},
        328,
        4,
        s9,
        {
            {"t_12", "申请时间：", 1074, 16, 274, 56, Align::Left, kai(9),
             {{"cw_hsk_xs_申请时间", 1449, 16, 430, 56, "yyyy-mm-dd", kai(9)}}},
            {"t_13", "结算号：", 1970, 16, 219, 56, Align::Left, kai(9),
             {{"cw_hsk_xs_销售核算卡号", 2277, 16, 800, 56, "[general]", kai(9)}}},
            {"t_4", "用户：", 23, 96, 192, 60, Align::Right, s9,
             {{"cw_hsk_xs_用户名称", 265, 96, 1221, 60, "[general]", s9}}},
            {"t_6", "税号：", 1481, 96, 192, 60, Align::Right, s9, {{"t_yhda_税号", 1701, 96, 672, 60, "[general]", s9}}},
            {"t_5", "机构：", 27, 168, 192, 60, Align::Right, s9,
             {{"cw_hsk_xs_机构名称", 265, 168, 1001, 60, "[general]", s9}}},
            {"t_7", "地址、电话：", 1289, 168, 384, 60, Align::Right, s9,
             {{"t_yhda_地址", 1701, 168, 965, 60, "[general]", s9},
              {"t_yhda_联系电话", 2670, 168, 475, 60, "[general]", s9}}},
            {"t_8", "开户银行、帐号：", 1166, 240, 512, 60, Align::Right, s9,
             {{"t_yhda_开户银行", 1701, 240, 731, 60, "[general]", s9},
              {"t_yhda_帐号", 2437, 240, 832, 60, "[general]", s9}}},
        },
        {
            {"t_14", "销售单号", 9, 421, "c_xs_销售调单", "[general]", -1, -1},
            {"t_15", "开单日期", 434, 302, "c_xs_开单日期", "yyyy-mm-dd", -1, -1},
            {"t_16", "产品名称", 741, 283, "c_xs_产品名称", "[general]", -1, -1},
            {"t_17", "规格", 1029, 402, "c_xs_规格", "[general]", -1, -1},
            {"t_18", "颜色", 1435, 187, "c_xs_颜色", "[general]", -1, -1},
            {"t_19", "产地", 1627, 183, "c_xs_产地", "[general]", -1, -1},
            {"t_20", "数量", 1815, 265, "c_xs_实发数量", "#0.000", -1, -1},
            {"t_21", "实发", 2085, 151, "c_xs_实发件数", "#", -1, 146},
            {"t_22", "价格", 2240, 265, "c_xs_销售价格", "#0.00", 2235, 270},
            {"t_10", "应开金额", 2510, 283, "c_xs_总金额", "#0.00", -1, -1},
            {"t_9", "已开金额", 2798, 288, "c_xs_发票金额", "[general]", -1, -1},
            {"t_11", "余额", 3090, 256, "compute_6", "#0.00", -1, -1, " c_xs_总金额  -  c_xs_发票金额 "},
        },
        {5, 0, 3346, 0},
        16,
        song(8),
        {
            {"compute_2", "sum(c_xs_实发数量 for group 1)", "#0.000", 1321, 384},
            {"compute_3", "sum(c_xs_实发件数 for group 1)", "#", 1710, 242},
            // The price column is summed too, like every column of the totals line.
            {"compute_4", "sum(c_xs_销售价格 for group 1)", "#0.00", 1957, 384},
            {"compute_5", "sum(c_xs_总金额 for group 1)", "#0.00", 2345, 334},
            {"compute_1", "sum(  c_xs_发票金额  for group 1 )", "[GENERAL]", 2683, 338},
            {"compute_7", "sum(  compute_6  for group 1 )", "#0.00", 3026, 320},
        },
    };
    addCard(def, layout);
    // The third signature is t_23 where the purchase card has t_25, as the block and lines here
    // use names up to t_22.
    add_signatures(def, {QStringLiteral("t_2"), {105, 4, 411, 60}, QStringLiteral("t_3"), {1399, 4, 411, 60},
                         QStringLiteral("t_23"), {2711, 4, 613, 56}, s9});
    return def;
}

} // namespace docjet
