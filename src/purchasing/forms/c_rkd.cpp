/*
 * Shows the goods receipt window, where a pending line is picked from the list, completed and
 * confirmed. pickRow copies the line into the locked boxes, confirm gathers all boxes into a
 * ReceiptEntry, and after a successful receipt the piece-weight form opens and the list is read
 * again. The application-wide currentDocKey ties these steps together: confirm and weigh set it,
 * the list query reads it, and the destructor empties it. Each button action apart from leaving
 * checks the user's right first.
 */
#include "purchasing/forms/c_rkd.h"

#include "purchasing/purchaseorder.h"
#include "purchasing/receipt.h"
#include "purchasing/texts.h"

#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/lookups.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace purchasing {

using namespace shell::kit;

namespace {
db::Connection &mainConn()
{
    return shell::app().mainConnection();
}
} // namespace

c_rkd::c_rkd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("c_rkd"));
    setWindowTitle(QStringLiteral("入库单"));
    resize(twips(0, 0, 11400, 7800).size());

    make_label(this, QStringLiteral("商品入库"), twips(4200, 120, 3000, 480), QStringLiteral("Label1"))
        ->setFont(QFont(QStringLiteral("宋体"), 18, QFont::Bold));
    m_user = make_label(this, QString(), twips(120, 660, 8000, 300), QStringLiteral("Label2"));

    auto *frame = new QGroupBox(QStringLiteral("入库信息"), this);
    frame->setGeometry(twips(120, 1000, 11100, 2200));
    // Three columns of a label and its box; the middle one is wide enough
    // for a supplier's name of 20 characters.
    const int columnX[] = {120, 3500, 8200}, boxWidth[] = {2400, 3700, 1900};
    constexpr int kLabelWidth = 900;
    // index is the box's place in m_text and does not follow the layout. pickRow, confirm and the
    // Enter chain use these numbers, so a box can move on the form but must keep its index. Locked
    // boxes are filled by pickRow, not typed.
    struct Box {
        int index;
        const char *label;
        int column, y;
        bool locked;
    } const boxes[] = {
        {4, "进货卡号", 0, 300, true},   {5, "供应商", 1, 300, true},    {0, "产品名称", 2, 300, true},
        {1, "产品编码", 0, 720, true},   {2, "采购数量", 1, 720, true},  {8, "规格", 2, 720, true},
        {3, "实收数量", 0, 1140, false}, {7, "实收件数", 1, 1140, false}, {6, "库位编号", 0, 1560, false},
    };
    // A box starts right after its label: in column 1 that is 3500 + 900 = 4400, and with a width
    // of 3700 it ends at 8100, just short of column 2 at 8200.
    const auto boxAt = [&](int column, int y) {
        return twips(columnX[column] + kLabelWidth, y, boxWidth[column], 330);
    };
    for (const Box &b : boxes) {
        auto *label = make_label(frame, u(b.label), twips(columnX[b.column], b.y + 40, kLabelWidth, 300));
        m_text[b.index] = make_text(frame, QStringLiteral("Text(%1)").arg(b.index), boxAt(b.column, b.y), b.locked);
        name_by(label, m_text[b.index]);
    }
    auto *dateLabel = make_label(frame, QStringLiteral("入库日期"), twips(columnX[2], 1180, kLabelWidth, 300));
    m_date = make_date(frame, QStringLiteral("DTPicker1"), boxAt(2, 1140));
    name_by(dateLabel, m_date);
    auto *keeperLabel = make_label(frame, QStringLiteral("入库员"), twips(columnX[1], 1600, kLabelWidth, 300));
    m_combo[1] = make_combo(frame, QStringLiteral("Combo(1)"), boxAt(1, 1560));
    name_by(keeperLabel, m_combo[1]);
    auto *storeLabel = make_label(frame, QStringLiteral("仓库"), twips(columnX[2], 1600, kLabelWidth, 300));
    m_combo[0] = make_combo(frame, QStringLiteral("Combo(0)"), boxAt(2, 1560));
    name_by(storeLabel, m_combo[0]);

    auto *ok = make_button(this, QStringLiteral("Command(0)"), QStringLiteral("确认"), twips(120, 3300, 1100, 420),
                           AutoDefault::Qt);
    auto *weighButton = make_button(this, QStringLiteral("Command2"), QStringLiteral("件重"),
                                    twips(1320, 3300, 1100, 420), AutoDefault::Qt);
    auto *printButton = make_button(this, QStringLiteral("Command1"), QStringLiteral("打印"),
                                    twips(2520, 3300, 1100, 420), AutoDefault::Qt);
    auto *del = make_button(this, QStringLiteral("Command3"), QStringLiteral("删除"), twips(3720, 3300, 1100, 420),
                            AutoDefault::Qt);
    auto *look = make_button(this, QStringLiteral("Command4"), QStringLiteral("修改查询"), twips(4920, 3300, 1300, 420),
                             AutoDefault::Qt);
    // The hidden 查询 opens nothing: no visible control reaches it, so its lookup window is not built.
    make_button(this, QStringLiteral("Command5"), QStringLiteral("查询"), twips(6320, 3300, 1100, 420), AutoDefault::Qt)
        ->setVisible(false);
    auto *quit = make_button(this, QStringLiteral("Command(1)"), QStringLiteral("退出"), twips(7520, 3300, 1100, 420),
                             AutoDefault::Qt);

    // The pending lines (or a looked-up line) in the purchasing list look.
    m_grid = new output::ReportGrid(
        this, {.query = [](db::Connection &c) { return receipt_list(c, shell::app().currentDocKey); },
               .columns = {{QStringLiteral("进货号"), {}, 2000},
                           {QStringLiteral("供应商"), {}, 1400},
                           {QStringLiteral("规格"), {}, 1400}},
               .fixedTwips = 10,
               .dataTwips = 1100,
               .listStyle = true,
               .rights = {.menu = QString::fromLatin1(kRightReceiptMenu)}});
    m_grid->setGeometry(twips(120, 3840, 11100, 3800));

    connect(ok, &QPushButton::clicked, this, &c_rkd::confirm);
    connect(weighButton, &QPushButton::clicked, this, &c_rkd::weigh);
    connect(printButton, &QPushButton::clicked, this, &c_rkd::print);
    connect(del, &QPushButton::clicked, this, &c_rkd::remove);
    connect(look, &QPushButton::clicked, this, &c_rkd::lookup);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });

    // Enter walks 实收数量 → 实收件数 → 库位编号 → 入库员 → 仓库 → 确认.
    const QList<QWidget *> chain{m_text[3], m_text[7], m_text[6], m_combo[1], m_combo[0], ok};
    // Six controls give five links, and the loop stops before the last because 确认 has no
    // successor. A combo box reports Enter through its inner line edit, hence the two branches.
    // Passing next as the context ends the connection when that control is destroyed.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget *next = chain.at(i + 1);
        if (auto *line = qobject_cast<QLineEdit *>(chain.at(i)))
            connect(line, &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
        else if (auto *combo = qobject_cast<QComboBox *>(chain.at(i)))
            connect(combo->lineEdit(), &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
    }
    // Keeps 确认 from being taken as the dialog's default button, so Enter in a box moves on without
    // confirming the receipt.
    ok->setAutoDefault(false);
    // Tab reads the window row by row: the line's boxes, the receipt's, the
    // buttons, the pending lines.
    set_tab_order({m_text[4], m_text[5], m_text[0], m_text[1], m_text[2], m_text[8], m_text[3], m_text[7], m_date,
                   m_text[6], m_combo[1], m_combo[0], ok, weighButton, printButton, del, look, quit, m_grid});

    // A failing read of the warehouses skips the staff names too, but the window still opens and
    // both boxes accept typed text.
    guarded([&] {
        m_combo[0]->addItems(shell::lookup::warehouse_names(mainConn()));
        m_combo[1]->addItems(shell::lookup::staff_names(mainConn()));
    });
    // Adding items to an empty combo box selects the first one; deselecting makes the user choose
    // the warehouse and keeper instead of confirming a chance entry.
    m_combo[0]->setCurrentIndex(-1);
    m_combo[1]->setCurrentIndex(-1);
    form_ini();
    clr();
}

c_rkd::~c_rkd()
{
    // confirm and weigh leave a number in this shared key, which would otherwise reach the list
    // query of the next window.
    shell::app().currentDocKey.clear();
}

bool c_rkd::event(QEvent *e)
{
    // Runs on each activation, also when the user returns from another window, so the user line
    // follows the current login and typing goes on in 实收数量.
    if (e->type() == QEvent::WindowActivate) {
        const auto &login = shell::app().login;
        m_user->setText(QStringLiteral("@ 当前用户是:  ") + login.orgName + QStringLiteral("的  ") + login.userName);
        m_text[3]->setFocus();
    }
    if (e->type() == QEvent::KeyPress) {
        // Enter moves between the boxes; it never closes the window.
        const int key = static_cast<QKeyEvent *>(e)->key();
        // A line edit emits returnPressed and then passes the key on to its parent, so the chain
        // has already moved the focus when the key arrives here. Passed on to QDialog, it could
        // press a default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::event(e);
}

void c_rkd::form_ini()
{
    m_grid->refresh();
}

void c_rkd::clr()
{
    // Empties the text boxes only; the receipt date, keeper and warehouse keep their values.
    for (QLineEdit *t : m_text)
        t->clear();
}

void c_rkd::pickRow(int row)
{
    // Row 0 is the heading, and a grid of only two columns has none of the cells read below.
    if (m_grid->cols() == 2 || row < 1)
        return;
    const auto cell = [&](int c) { return m_grid->textMatrix(row, c).trimmed(); };
    // Cells are read by position: 1 card number, 2 supplier, 5 product name, 6 product code, 7
    // specification, 9 ordered quantity. A looked-up line is clicked the same way, so receipt_list
    // and receipt_lookup must both keep this column order.
    m_text[4]->setText(cell(1));
    m_text[5]->setText(cell(2));
    m_text[0]->setText(cell(5));
    m_text[1]->setText(cell(6));
    m_text[2]->setText(cell(9));
    m_text[8]->setText(cell(7));
    // 实收数量 is the first box the user has to fill and the start of the Enter chain.
    m_text[3]->setFocus();
}

void c_rkd::confirm()
{
    if (!shell::check_right(QString::fromLatin1(kRightReceipt)))
        return;
    // The boxes go over as typed, without trimming or number checks here; those are left to
    // confirm_receipt.
    ReceiptEntry e;
    e.number = m_text[4]->text();
    e.quantity = m_text[3]->text();
    e.pieces = m_text[7]->text();
    e.date = m_date->date();
    e.place = m_text[6]->text();
    e.keeper = m_combo[1]->currentText();
    e.warehouse = m_combo[0]->currentText();
    const db::Outcome r = confirm_receipt(mainConn(), e);
    // On failure the boxes keep their contents, no key is set and the weight form stays closed, so
    // the user can correct the entry and confirm again.
    if (!show_outcome(r))
        return;
    // The receipt is committed: whatever follows cannot undo or unsay it.
    shell::app().currentDocKey = r.value.toString();
    openPieceWeights();
    form_ini();
}

void c_rkd::openPieceWeights()
{
    // The call passes no card number, so callers must put it into currentDocKey beforehand.
    shell::FormRegistry::instance().open(QStringLiteral("rkd_jz"), shell::OpenMode::Modal);
}

void c_rkd::weigh()
{
    if (!shell::check_right(QString::fromLatin1(kRightReceipt)))
        return;
    // The number comes from the box that pickRow fills, not from the current grid row, so it is
    // empty until a line has been picked.
    shell::app().currentDocKey = trim_spaces(m_text[4]->text());
    openPieceWeights();
}

void c_rkd::print()
{
    if (!shell::check_right(QString::fromLatin1(kRightReceiptPrint)))
        return;
    // Opened modeless, unlike the piece-weight form, so the receipt window stays usable beside it.
    shell::FormRegistry::instance().open(QStringLiteral("c_rkd_dy"), shell::OpenMode::Modeless);
}

void c_rkd::remove()
{
    if (!shell::check_right(QString::fromLatin1(kRightReceiptDelete)))
        return;
    const int row = m_grid->currentRow();
    // Deletion goes by the current grid row, not by the boxes. The row and column tests come first
    // so that a cell is read only where a line can stand; otherwise the number stays empty and the
    // user is told to pick one.
    const QString number = row >= 1 && m_grid->cols() > 2 ? m_grid->textMatrix(row, 1).trimmed() : QString();
    if (number.isEmpty()) {
        platform::msgbox(QString::fromUtf8(kReceiptPickFirst), {}, platform::Icon::Information);
        return;
    }
    if (platform::msgbox(QString::fromUtf8(kReceiptDeleteAsk).arg(number), QStringLiteral("系统提示！"),
                         platform::Icon::Question, platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    // The order window deletes through the same function; the extra argument here passes the
    // receipt's own log constant.
    if (show_outcome(delete_order(mainConn(), number, kLogReceiptDelete)))
        form_ini();
}

void c_rkd::lookup()
{
    if (!shell::check_right(QString::fromLatin1(kRightReceiptLookup)))
        return;
    if (platform::msgbox(QString::fromUtf8(kReceiptLookupAsk), QStringLiteral("系统提示！"), platform::Icon::Question,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    const std::optional<QString> typed =
        platform::prompt().input(QString::fromUtf8(kReceiptLookupPrompt), QString::fromUtf8(kReceiptLookupTitle));
    // A cancelled prompt becomes an empty number and the list is still queried with it, so
    // receipt_lookup has to cope with an empty text.
    const QString number = typed.value_or(QString());
    // Replaces the pending lines with the looked-up result. The number is captured by value, so
    // the query does not depend on this function's local variable.
    m_grid->refresh([number](db::Connection &conn) { return receipt_lookup(conn, number); });
}

} // namespace purchasing
