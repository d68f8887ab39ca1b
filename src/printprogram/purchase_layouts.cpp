// The purchase order and the receipt: one purchase line of c_jh each, as a
// form of labelled fields.
#include "printprogram/layouts.h"

namespace docjet {

namespace {

// A right-aligned label and its column on one detail row.
void field(LayoutDef &def, int y, const QString &label, const QString &labelText, int labelX, int labelWidth,
           const QString &column, int columnX, int columnWidth, const QString &format = QStringLiteral("[general]"),
           int height = 56, Align labelAlign = Align::Right)
{
    // The label's box is 56 units high whatever the column's height is; height and format act on
    // the column alone. A right-aligned label ends at labelX + labelWidth, for example 23 + 402 =
    // 425, just short of a column starting at 443.
    def.objects << text_object(label, Band::Detail, labelX, y, labelWidth, 56, labelText, labelAlign)
                << column_object(column, Band::Detail, columnX, y, columnWidth, height, format);
}

} // namespace

// There are no groups, so each row retrieved gives one detail band holding the whole form, and the
// summary follows the last one.
LayoutDef purchase_order_layout()
{
    LayoutDef def;
    def.name = QStringLiteral("dw_cg");
    def.from = QStringLiteral("c_jh");
    def.keyColumn = QStringLiteral("c_jh.进货号");
    // This order is also the order of the values in a stored row, and the one Report::setRows()
    // expects; retrieve() matches the query's result by name. Decimals are rounded to four places
    // when they are stored, and the format of the object that shows them decides what is printed.
    def.columns = {text_column(QStringLiteral("进货号"), 20),   text_column(QStringLiteral("原进货合同"), 15),
                   text_column(QStringLiteral("供应商"), 50),   text_column(QStringLiteral("进货方式"), 50),
                   text_column(QStringLiteral("分公司"), 50),   text_column(QStringLiteral("质保书号"), 20),
                   text_column(QStringLiteral("产品名称"), 20), text_column(QStringLiteral("规格"), 20),
                   text_column(QStringLiteral("材质"), 20),     text_column(QStringLiteral("颜色"), 20),
                   decimal_column(QStringLiteral("数量")),      long_column(QStringLiteral("件数")),
                   text_column(QStringLiteral("进货员"), 12),   datetime_column(QStringLiteral("输入日期")),
                   text_column(QStringLiteral("等级"), 20),     decimal_column(QStringLiteral("估计进价")),
                   text_column(QStringLiteral("产地"), 30),     datetime_column(QStringLiteral("发货日期")),
                   decimal_column(QStringLiteral("估计运费")),  text_column(QStringLiteral("备注"), 120),
                   decimal_column(QStringLiteral("杂费"))};
    // Bands cut off what reaches below them, so the heights must cover their objects: the last
    // field row starts at 704 and ends at 760, inside 768. A footer of height 0 is skipped when
    // the page is drawn.
    def.headerHeight = 164;
    def.footerHeight = 0;
    def.detailHeight = 768;
    def.summaryHeight = 80;

    // The heading's box is lower than two lines of its 14-point type, so a long organisation name
    // is set smaller to fit and does not wrap. The 进货号 column can stand in the header because a
    // header is drawn with the first row on its page.
    def.objects << text_object(QStringLiteral("t_1"), Band::Header, 242, 20, 1911, 96,
                               kOwnOrganisation + QStringLiteral("【采购单】"), Align::Left, kai(14, true))
                << text_object(QStringLiteral("进货号_t"), Band::Header, 2080, 44, 224, 56, QStringLiteral("进货号:"),
                               Align::Right, kai(9))
                << column_object(QStringLiteral("进货号"), Band::Header, 2318, 36, 617, 72)
                << line_object(QStringLiteral("l_1"), Band::Header, 59, 144, 2944, 144, 5, kRuleColour);

    // Left column of labels and fields.
    field(def, 24, QStringLiteral("原进货合同_t"), QStringLiteral("原进货合同:"), 23, 402, QStringLiteral("原进货合同"), 443, 512);
    // The rows are 68 units apart, from 24 to 24 + 10 * 68 = 704. The right column uses the same
    // positions, so a row moved on one side must move on the other.
    field(def, 92, QStringLiteral("供应商_t"), QStringLiteral("供应商:"), 32, 389, QStringLiteral("供应商"), 443, 1326);
    field(def, 160, QStringLiteral("进货方式_t"), QStringLiteral("进货方式:"), 37, 389, QStringLiteral("进货方式"), 443, 850);
    field(def, 228, QStringLiteral("分公司_t"), QStringLiteral("分公司:"), 37, 389, QStringLiteral("分公司"), 443, 864);
    field(def, 296, QStringLiteral("质保书号_t"), QStringLiteral("质保书号:"), 37, 389, QStringLiteral("质保书号"), 443, 672);
    field(def, 364, QStringLiteral("产品名称_t"), QStringLiteral("产品名称:"), 37, 389, QStringLiteral("产品名称"), 443, 672);
    field(def, 432, QStringLiteral("规格_t"), QStringLiteral("规格:"), 41, 389, QStringLiteral("规格"), 443, 672);
    field(def, 500, QStringLiteral("材质_t"), QStringLiteral("材质:"), 37, 389, QStringLiteral("材质"), 443, 672);
    field(def, 568, QStringLiteral("颜色_t"), QStringLiteral("颜色:"), 37, 389, QStringLiteral("颜色"), 443, 672);
    // The format shows three decimals, while the stored value keeps four.
    field(def, 636, QStringLiteral("数量_t"), QStringLiteral("数量:"), 37, 389, QStringLiteral("数量"), 443, 677, QStringLiteral("#.000"));
    field(def, 704, QStringLiteral("件数_t"), QStringLiteral("件数:"), 37, 389, QStringLiteral("件数"), 443, 686);

    // Right column; the remark reaches down beside the two rows without one.
    field(def, 24, QStringLiteral("t_8"), QStringLiteral("等级："), 1787, 229, QStringLiteral("等级"), 2034, 539);
    field(def, 92, QStringLiteral("t_7"), QStringLiteral("进价："), 1797, 219, QStringLiteral("估计进价"), 2034, 530, QStringLiteral("#.00"));
    field(def, 160, QStringLiteral("t_6"), QStringLiteral("运费："), 1778, 238, QStringLiteral("估计运费"), 2034, 549, QStringLiteral("#.00"));
    field(def, 228, QStringLiteral("t_10"), QStringLiteral("杂费："), 1774, 242, QStringLiteral("杂费"), 2034, 498, QStringLiteral("#.00"));
    field(def, 296, QStringLiteral("t_5"), QStringLiteral("产地："), 1797, 219, QStringLiteral("产地"), 2034, 498);
    // The date is stored as text and parsed again for display; "yyyy-mm-dd" prints the day without
    // its time, and mm there means the month.
    field(def, 364, QStringLiteral("t_4"), QStringLiteral("发货日期："), 1696, 320, QStringLiteral("发货日期"), 2034, 503, QStringLiteral("yyyy-mm-dd"));
    // At 188 units the remark's box holds more than one line of 9-point type, so its text wraps.
    // It ends at 432 + 188 = 620, above the next row at 636; [general] is passed only to reach the
    // height argument.
    field(def, 432, QStringLiteral("t_9"), QStringLiteral("备注："), 1797, 219, QStringLiteral("备注"), 2034, 887, QStringLiteral("[general]"), 188);
    field(def, 636, QStringLiteral("进货员_t"), QStringLiteral("进货员:"), 1746, 270, QStringLiteral("进货员"), 2034, 416);
    // This label is aligned left, unlike the others in the form; its height is spelled out only to
    // reach the alignment argument.
    field(def, 704, QStringLiteral("t_11"), QStringLiteral("输入日期："), 1746, 274, QStringLiteral("输入日期"), 2039, 654,
          QStringLiteral("yyyy-mm-dd"), 56, Align::Left);

    // A pen 5 units wide covers y 1.5 to 6.5 here; at y 0 the band's clip would cut its upper half
    // away.
    def.objects << line_object(QStringLiteral("l_2"), Band::Summary, 32, 4, 2962, 4, 5, kRuleColour);
    // The values follow the order of Signatures: name and box of the manager, the clerk and the
    // maker, then the font. The maker's box ends at 24 + 56 = 80, exactly the summary's height, so
    // it cannot move down unless the band grows.
    add_signatures(def, {QStringLiteral("t_2"), {206, 20, 366, 56}, QStringLiteral("t_3"), {1216, 20, 434, 56},
                         QStringLiteral("t_12"), {2217, 24, 635, 56}, song()});
    return def;
}

// The same table and key as the purchase order, but with the 入库 columns, and with two or three
// label and field pairs on most rows.
LayoutDef receipt_layout()
{
    LayoutDef def;
    def.name = QStringLiteral("dw_rk");
    def.from = QStringLiteral("c_jh");
    def.keyColumn = QStringLiteral("c_jh.进货号");
    // 入库性质 is retrieved and shown nowhere.
    def.columns = {text_column(QStringLiteral("供应商"), 50),   text_column(QStringLiteral("进货号"), 20),
                   text_column(QStringLiteral("产地"), 30),     text_column(QStringLiteral("产品名称"), 20),
                   text_column(QStringLiteral("规格"), 20),     text_column(QStringLiteral("材质"), 20),
                   text_column(QStringLiteral("颜色"), 20),     text_column(QStringLiteral("等级"), 20),
                   text_column(QStringLiteral("入库性质"), 15), decimal_column(QStringLiteral("入库数量")),
                   long_column(QStringLiteral("入库件数")),    text_column(QStringLiteral("仓库"), 20),
                   text_column(QStringLiteral("件重"), 80),     decimal_column(QStringLiteral("估计进价")),
                   datetime_column(QStringLiteral("入库日期")),   text_column(QStringLiteral("备注"), 120)};
    // The lowest detail field ends at 584 + 60 = 644, inside 656, and the signatures at 40 + 60 =
    // 100, inside 108.
    def.headerHeight = 164;
    def.footerHeight = 0;
    def.detailHeight = 656;
    def.summaryHeight = 108;

    // The receipt's date stands in the header, which takes its values from the first row on the
    // page. Its type is 10 points, about 53 units high, so the box is 60 units and not the 56 used
    // for 9-point fields.
    def.objects << text_object(QStringLiteral("t_1"), Band::Header, 183, 20, 2258, 96,
                               kOwnOrganisation + QStringLiteral("【入库单】"), Align::Left, kai(14, true))
                << text_object(QStringLiteral("t_6"), Band::Header, 2263, 60, 334, 56, QStringLiteral("入库日期:"),
                               Align::Center, kai(9))
                << column_object(QStringLiteral("入库日期"), Band::Header, 2597, 60, 343, 60, QStringLiteral("yyyy-mm-dd"),
                                 song(10))
                << line_object(QStringLiteral("l_1"), Band::Header, 59, 140, 3035, 140, 5, kRuleColour);

    // The supplier's box runs to 521 + 1632 = 2153, past the start of the 进货号 label's box at 1989.
    // The label is right-aligned, so its short text stands near 2405, clear of all but a very long
    // supplier name.
    field(def, 4, QStringLiteral("供应商_t"), QStringLiteral("供应商:"), 55, 416, QStringLiteral("供应商"), 521, 1632);
    field(def, 4, QStringLiteral("进货号_t"), QStringLiteral("进货号:"), 1989, 416, QStringLiteral("进货号"), 2414, 672);
    field(def, 72, QStringLiteral("产地_t"), QStringLiteral("产地:"), 55, 416, QStringLiteral("产地"), 521, 992);
    field(def, 72, QStringLiteral("仓库_t"), QStringLiteral("仓库:"), 2121, 288, QStringLiteral("仓库"), 2414, 672);
    // The rule lies in the gap between the rows at 72 and 184; kButtonFace is drawn as light grey,
    // where kRuleColour gives black.
    def.objects << line_object(QStringLiteral("l_3"), Band::Detail, 55, 148, 3026, 144, 5, kButtonFace);
    field(def, 184, QStringLiteral("产品名称_t"), QStringLiteral("产品名称:"), 55, 416, QStringLiteral("产品名称"), 521, 672);
    field(def, 184, QStringLiteral("规格_t"), QStringLiteral("规格:"), 1093, 288, QStringLiteral("规格"), 1390, 562);
    // As above, the label's box overlaps the field to its left, which ends at 1390 + 562 = 1952,
    // and right alignment keeps the text near 2117. Making such labels left-aligned would print
    // them over the field.
    field(def, 184, QStringLiteral("材质_t"), QStringLiteral("材质："), 1733, 384, QStringLiteral("材质"), 2139, 608);
    field(def, 256, QStringLiteral("颜色_t"), QStringLiteral("颜色:"), 55, 416, QStringLiteral("颜色"), 521, 672);
    field(def, 256, QStringLiteral("等级_t"), QStringLiteral("等级:"), 1097, 288, QStringLiteral("等级"), 1390, 571);
    field(def, 256, QStringLiteral("t_2"), QStringLiteral("进价："), 1737, 384, QStringLiteral("估计进价"), 2144, 754, QStringLiteral("#.00"));
    field(def, 328, QStringLiteral("入库数量_t"), QStringLiteral("入库数量:"), 55, 416, QStringLiteral("入库数量"), 521, 384, QStringLiteral("#.000"));
    field(def, 328, QStringLiteral("入库件数_t"), QStringLiteral("入库件数:"), 841, 544, QStringLiteral("入库件数"), 1390, 384, QStringLiteral("#"));
    // At 164 units the text wraps over several lines across the form's width, and its box ends at
    // 564, before the remark at 584.
    field(def, 400, QStringLiteral("件重_t"), QStringLiteral("件重:"), 55, 416, QStringLiteral("件重"), 521, 2551, QStringLiteral("[general]"), 164);
    // A box 60 units high holds a single line of 9-point type: a long remark is first set smaller
    // and then ends in "…", while the purchase order's remark wraps.
    field(def, 584, QStringLiteral("t_5"), QStringLiteral("备注:"), 55, 416, QStringLiteral("备注"), 521, 2565, QStringLiteral("[general]"), 60);

    def.objects << line_object(QStringLiteral("l_2"), Band::Summary, 64, 16, 3095, 16, 5, kRuleColour);
    // The boxes are 60 units high for the 10-point font given at the end; a larger font needs
    // taller boxes and a higher summary band.
    add_signatures(def, {QStringLiteral("t_3"), {183, 40, 357, 60}, QStringLiteral("t_4"), {1518, 40, 434, 60},
                         QStringLiteral("t_7"), {2501, 40, 558, 60}, song(10)});
    return def;
}

} // namespace docjet
