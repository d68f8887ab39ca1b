/*
 * Lays out a fixed page that looks like a paper form, with labels, boxes and two grids placed by
 * coordinates in twips. The constructor builds everything, and the two derived windows only supply
 * an object name, a caption and a title. paintEvent draws the border and rules from literal
 * coordinates of its own, so moving a block means changing both places. Closing the page clears
 * the shared document key.
 */
#include "funds/forms/documentlayouts.h"

#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace funds {

using namespace shell::kit;

namespace {

// The index becomes part of the object name, so each label on the page needs its own.
QLabel *label(QWidget *parent, int index, const QString &caption, int x, int y, int width = 1320)
{
    return make_label(parent, caption, twips(x, y, width, 240), QStringLiteral("Label2(%1)").arg(index));
}

// Box indexes are a separate series from the label indexes; a box and its caption usually have
// different numbers.
QLineEdit *box(QWidget *parent, int index, int x, int y, int width)
{
    return make_text(parent, QStringLiteral("Text1(%1)").arg(index), twips(x, y, width, 240));
}

} // namespace

DocumentLayout::DocumentLayout(const QString &name, const QString &caption, const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(name);
    make_fixed_dialog(this, caption);
    setFixedSize(twips(0, 0, 11100, 6000).size());

    auto *heading = make_label(this, title, twips(3600, 240, 3600, 480), QStringLiteral("Label1(0)"));
    heading->setFont(QFont(QStringLiteral("黑体"), 18));
    make_label(this, QStringLiteral("xx公司"), twips(4200, 840, 2400, 240), QStringLiteral("Label1(1)"));
    label(this, 5, QStringLiteral("NO"), 8040, 360, 480);
    box(this, 9, 8640, 360, 2160)->setStyleSheet(QStringLiteral("color: #ff0000;"));
    label(this, 0, QStringLiteral("制单日期："), 7920, 840, 1080);
    make_date(this, QStringLiteral("DTPicker1"), twips(9000, 795, 1800, 300));

    const char *left[] = {"供 货 单 位：", "合 同 号 码：", "车 、 船 号：", "进 货 方 式："};
    // Rows are 240 twips apart, the height of a box: they start at 1320, 1560, 1800 and 2040, and
    // the last ends at 2280, just above the rule at 2340.
    for (int i = 0; i < 4; ++i) {
        label(this, 6 + i, QString::fromUtf8(left[i]), 600, 1320 + 240 * i);
        box(this, i, 1920, 1320 + 240 * i, 3975);
    }
    const char *right[] = {"计 量 方 法：", "保 管 要 求：", "存 放 垛 位：", "："};
    for (int i = 0; i < 4; ++i) {
        label(this, 23 + i, QString::fromUtf8(right[i]), 6480, 1275 + 240 * i);
        // Box numbers run backwards here: the top row is Text1(7) and the bottom one Text1(4),
        // while the label numbers rise from 23 to 26.
        QLineEdit *field = box(this, 7 - i, 7800, 1275 + 240 * i, 2415);
        if (i == 3) // the storage line's second part, under "：" alone
            field->setAccessibleName(QStringLiteral("存放垛位（续）"));
    }
    const char *seller[] = {"供", "货", "单", "位"};
    const char *buyer[] = {"销", "货", "单", "位"};
    // One character per row, so each caption reads downwards: the seller beside the upper boxes,
    // the buyer beside the second grid.
    for (int i = 0; i < 4; ++i) {
        label(this, 10 + i, QString::fromUtf8(seller[i]), 240, 1320 + 240 * i, 240);
        label(this, 14 + i, QString::fromUtf8(buyer[i]), 240, 4440 + 240 * i, 240);
    }

    auto *goods = new platform::FlexGrid(this);
    goods->setObjectName(QStringLiteral("M"));
    goods->setGeometry(twips(120, 2400, 10695, 1695));
    goods->setCols(9);
    // Row 0 takes the headings, which leaves one blank row.
    goods->setRows(2);
    const struct {
        int width;
        const char *heading;
    } columns[] = {{2, ""},       {2000, "货物及应收劳务名称"}, {1400, "规格型号"}, {500, "单位"}, {1400, "数量"},
                   {1400, "单价"}, {1400, "金额"},             {600, "税率"},      {1400, "税额"}};
    // The bound must match both setCols and the number of entries in columns. The widths add up to
    // 10102 twips, within the grid's 10695.
    for (int c = 0; c < 9; ++c) {
        goods->setColWidthTwips(c, columns[c].width);
        goods->setTextMatrix(0, c, QString::fromUtf8(columns[c].heading));
    }
    label(this, 27, QStringLiteral("价税合计（大写）"), 360, 4080, 1560);
    box(this, 8, 1920, 4080, 8415);
    auto *second = new platform::FlexGrid(this);
    second->setObjectName(QStringLiteral("M1"));
    second->setGeometry(twips(480, 4320, 10335, 1095));

    const char *footer[] = {"制单：", "复核：", "保管："};
    const int footerLeft[] = {360, 3360, 6000};
    const int footerBox[] = {1200, 3960, 6840};
    // The label widths come to 840, 600 and 840 twips.
    for (int i = 0; i < 3; ++i) {
        // Each label ends where its box starts, and the boxes end before 销货单位（章）.
        label(this, 1 + i, QString::fromUtf8(footer[i]), footerLeft[i], 5520, footerBox[i] - footerLeft[i]);
        box(this, 12 + i, footerBox[i], 5520, 1680);
    }
    label(this, 4, QStringLiteral("销货单位（章）"), 8520, 5520, 1800);
}

void DocumentLayout::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // The page's border and the rules between its blocks.
    p.drawRect(twips(60, 1200, 10860, 4680).adjusted(0, 0, -1, -1));
    // The rectangles of zero height only convert the end points from twips. topRight() lies one
    // pixel inside the width, the column where the shortened border has its right edge.
    for (int y : {2340, 4320, 5460})
        p.drawLine(twips(60, y, 10860, 0).topLeft(), twips(60, y, 10860, 0).topRight());
}

void DocumentLayout::done(int result)
{
    // QDialog routes accept, reject and closing a visible dialog through done(), so the key is
    // cleared whichever way the page is left.
    shell::app().currentDocKey.clear();
    QDialog::done(result);
}

qm_sfk::qm_sfk(QWidget *parent)
    : DocumentLayout(QStringLiteral("qm_sfk"), QStringLiteral("收款、付款单"), QStringLiteral("收款、付款单"), parent)
{
}

qm_fy::qm_fy(QWidget *parent)
    : DocumentLayout(QStringLiteral("qm_fy"), QStringLiteral("费用单"), QStringLiteral("费 用 单"), parent)
{
}

} // namespace funds
