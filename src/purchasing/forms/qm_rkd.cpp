#include "purchasing/forms/qm_rkd.h"

#include "purchasing/forms/controls.h"
#include "purchasing/stockcardview.h"

#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace purchasing {

namespace {
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The totals row: "合计:" in column 1 and the sums in the summed columns.
void appendTotals(platform::FlexGrid &grid, const QList<int> &summed)
{
    if (grid.cols() < 3)
        return;
    QVector<QStringList> rows;
    for (int r = 1; r < grid.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.cols(); ++c)
            row << grid.textMatrix(r, c);
        rows << row;
    }
    const QStringList sums = column_sums(rows, summed);
    const int total = grid.rows();
    grid.setRows(total + 1);
    grid.setTextMatrix(total, 1, QStringLiteral("合计:"));
    for (int i = 0; i < summed.size(); ++i)
        grid.setTextMatrix(total, summed.at(i), sums.at(i));
}
} // namespace

qm_rkd::qm_rkd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_rkd"));
    setWindowTitle(QStringLiteral("进货入库单"));
    resize(twips(0, 0, 11100, 6300).size());

    make_label(this, QStringLiteral("物资入库验收单"), twips(3960, 240, 3600, 480), QStringLiteral("Label1(0)"))
        ->setFont(QFont(QStringLiteral("宋体"), 18, QFont::Bold));
    m_company = make_label(this, QStringLiteral("xx公司"), twips(3960, 760, 3600, 300), QStringLiteral("Label1(1)"));
    make_label(this, QStringLiteral("0000000001"), twips(120, 120, 1800, 300), QStringLiteral("Label1(2)"));
    make_label(this, QStringLiteral("NO"), twips(8160, 400, 480, 300));
    m_text[9] = make_text(this, QStringLiteral("Text1(9)"), twips(8640, 360, 2200, 330), true);
    m_text[9]->setFont(QFont(QStringLiteral("宋体"), 9, QFont::Bold));
    make_label(this, QStringLiteral("制单日期："), twips(8040, 835, 1200, 300));
    // The view does not set the date; it shows the day it was opened.
    m_date = make_date(this, QStringLiteral("DTPicker1"), twips(9240, 795, 1600, 330));

    struct Box {
        int index;
        const char *label;
        int labelX, x, y, w;
    } const boxes[] = {
        {0, "供 货 单 位：", 600, 1920, 1250, 3975},  {1, "合 同 号 码：", 600, 1920, 1500, 3975},
        {2, "车 、 船 号：", 600, 1920, 1750, 3975},  {3, "进 货 方 式：", 600, 1920, 2000, 3975},
        {7, "计 量 方 法：", 6480, 7800, 1230, 2415}, {6, "保 管 要 求：", 6480, 7800, 1480, 2415},
        {5, "存 放 垛 位：", 6480, 7800, 1740, 2415}, {4, "入 库 日 期：", 6480, 7800, 1995, 2415},
        {8, "价税合计（大写）", 120, 1920, 4080, 8415}, {12, "采购人：", 480, 1200, 5520, 1800},
        {13, "复核：", 3240, 3960, 5520, 1800},      {14, "入库员：", 6120, 6840, 5520, 1800},
    };
    for (const Box &b : boxes) {
        make_label(this, u8(b.label), twips(b.labelX, b.y + 20, b.x - b.labelX, 240));
        m_text[b.index] = make_text(this, QStringLiteral("Text1(%1)").arg(b.index), twips(b.x, b.y, b.w, 250), true);
    }
    make_label(this, QStringLiteral("销货单位（章）"), twips(8400, 5520, 1800, 300));
    make_label(this, QStringLiteral("供\n\n货"), twips(240, 1250, 240, 1000));
    make_label(this, QStringLiteral("销\n\n货"), twips(240, 4320, 240, 1000));

    m_card = new platform::FlexGrid(this);
    m_card->setObjectName(QStringLiteral("M"));
    m_card->setGeometry(twips(120, 2400, 10695, 1695));
    m_sales = new platform::FlexGrid(this);
    m_sales->setObjectName(QStringLiteral("M1"));
    m_sales->setGeometry(twips(480, 4320, 10335, 1095));
    for (platform::FlexGrid *g : {m_card, m_sales})
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);

    load();
}

qm_rkd::~qm_rkd()
{
    shell::app().currentDocKey.clear();
}

void qm_rkd::form_ini()
{
    m_card->clearGrid();
    m_card->setCols(7);
    m_card->setRows(2);
    const char *headings[] = {"货物及应收劳务名称", "规格型号", "应收", "实收", "单价", "总金额"};
    const int widths[] = {2, 2000, 1400, 1400, 1400, 1400, 1400};
    for (int c = 1; c <= 6; ++c)
        m_card->setTextMatrix(0, c, u8(headings[c - 1]));
    for (int c = 0; c < 7; ++c)
        m_card->setColWidthTwips(c, widths[c]);
    m_card->setCurrentCell(0, 0);
}

void qm_rkd::load()
{
    form_ini();
    const QString number = shell::app().currentDocKey.trimmed();
    // A failed load stops quietly: the view shows what it had filled so far.
    bool loaded = true;
    try {
        const StockCardNote note = stock_card_note(shell::app().mainConnection(), number);
        if (note.found) {
            const QString header[] = {note.supplier, note.contract, note.certificate, note.kind, note.receiptDate,
                                      note.place};
            const int boxes[] = {0, 1, 2, 3, 4, 5};
            for (int i = 0; i < 6; ++i)
                m_text[boxes[i]]->setText(header[i]);
            m_text[12]->setText(note.buyer);
            m_text[14]->setText(note.keeper);
            m_card->setRows(int(note.lines.size()) + 1);
            for (int r = 0; r < note.lines.size(); ++r)
                for (int c = 0; c < 6; ++c)
                    m_card->setTextMatrix(r + 1, c + 1, note.lines[r].value(c));
            tj();
            m_card->setColWidthTwips(0, 2);
        }
        if (bind_or_clear(*m_sales, note.sales)) {
            const int widths[][2] = {{0, 2}, {1, 1400}, {2, 1800}, {3, 1800}, {6, 2000}};
            for (const auto &w : widths)
                m_sales->setColWidthTwips(w[0], w[1]);
            tj1();
        } else {
            m_sales->setCols(2);
            m_sales->setRows(1);
        }
    } catch (const std::exception &) {
        loaded = false;
    }
    m_text[7]->setText(QStringLiteral("理换、折斤、抄码、实点"));
    m_text[6]->setText(QStringLiteral("室内、室外"));
    if (!loaded)
        return;
    m_text[9]->setText(number);
    m_company->setText(shell::app().login.orgName.trimmed());
}

void qm_rkd::tj()
{
    appendTotals(*m_card, {3, 4, 5, 6});
}

void qm_rkd::tj1()
{
    appendTotals(*m_sales, {4, 5, 6});
}

} // namespace purchasing
