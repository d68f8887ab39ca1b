/*
 * Builds the processing-order dialog and moves its data between two grids and numbered text boxes.
 * A search fills the card grid; a click on a card copies its columns into the order boxes and
 * lists that card's orders in the lower grid. A click on an order fills three separate boxes,
 * whose first one, the order number, is what deleting and printing work from. Saving sends the
 * boxes' current contents to save_processing and, on success, reads both grids again. The boxes
 * are the state the steps share, so a card has to be picked before its orders can be listed.
 */
#include "inventory/forms/qm_jg.h"

#include "inventory/processing.h"
#include "inventory/texts.h"

#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "output/printrun.h"
#include "purchasing/picklists.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "kit/pickfield.h"
#include "shell/lookups.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace inventory {

using namespace shell::kit;

namespace {

// The values are the keys of m_text and also go into the object names, Text(0) to Text(16), so
// renumbering one renames its widget. They don't give the screen order, which comes from kFields.
// Requirements has no row there, because the constructor places it by itself across the full
// width.
enum Box {
    // 材质 is Grade and 等级 Quality, as ProductDescription names them.
    Product = 0, Spec = 1, Grade = 2, Card = 3, Quantity = 4, Colour = 5, Processor = 6, Fee = 7, Target = 8,
    TargetSpec = 9, TargetColour = 10, TargetGrade = 11, Code = 12, Supplier = 13, Quality = 14, Requirements = 15,
    TargetQuality = 16,
};

// The order frame as laid out: its boxes in reading order; a box of the
// card list is grey and locked.
const struct {
    int box;
    const char *caption;
    bool fromCard;
} kFields[] = {
    {Product, "产品", true},       {Code, "编码", true},           {Spec, "规格", true},
    {Grade, "材质", true},         {Colour, "颜色", true},         {Quality, "等级", true},
    {Card, "进货号", true},        {Supplier, "供应商", true},     {Quantity, "数量", false},
    {Processor, "加工单位", false}, {Fee, "加工费用", false},       {Target, "加工产品", false},
    {TargetSpec, "加工规格", false}, {TargetGrade, "加工材质", false}, {TargetColour, "加工颜色", false},
    {TargetQuality, "加工等级", false},
};

// The card list's column each box takes at a pick (the balance as the proposed quantity).
const struct {
    // Quantity is the one box here that stays open for typing. All the locked boxes of kFields are
    // covered, so a new pick replaces every one of them, while the processor, fee and target boxes
    // keep what was typed for the card before.
    int box;
    const char *column;
} kPicked[] = {{Product, "产品名称"}, {Code, "产品编码"}, {Spec, "规格"},      {Grade, "材质"}, {Quality, "等级"},
               {Colour, "颜色"},     {Quantity, "当前库存"}, {Supplier, "供应商"}, {Card, "进货号"}};

} // namespace

qm_jg::qm_jg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_jg"));
    setWindowTitle(u("物资加工指令单"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);

    m_spec = make_text(this, QStringLiteral("Text1"));
    m_product = make_text(this, QStringLiteral("x_cp"));
    for (QLineEdit *box : {m_spec, m_product})
        limit_typing(box, db::kSearchMaxLength);
    // Both toolbars share this handler, so their captions must differ from each other and match
    // the strings compared in toolbarClick().
    const auto click = [this](const QString &caption) { toolbarClick(caption); };
    QToolBar *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                                 {{u("查询"), QStyle::SP_FileDialogContentsView},
                                  {u("保存"), QStyle::SP_DialogApplyButton},
                                  {u("确认"), QStyle::SP_DialogYesButton},
                                  {u("退出"), QStyle::SP_DialogCloseButton}},
                                 click);
    auto *top = new QHBoxLayout;
    // The search's boxes, told from the order's boxes of the same labels.
    auto *specLabel = make_label(this, u("规格"));
    name_apart(specLabel, m_spec, u("查询"));
    top->addWidget(specLabel);
    top->addWidget(m_spec);
    auto *productLabel = make_label(this, u("产品"));
    name_apart(productLabel, m_product, u("查询"));
    top->addWidget(productLabel);
    top->addWidget(m_product);
    top->addStretch(1);
    top->addWidget(bar);

    // The query reads the two search boxes when it runs, not when the grid is built, so a refresh
    // follows whatever is typed at that moment.
    m_cards = new output::ReportGrid(
        this, {.query = [this](db::Connection &c) { return processing_cards(c, m_product->text(), m_spec->text()); },
               .columns = {{QStringLiteral("进货号"), {}, 2000}},
               .fixedTwips = 2,
               .dataTwips = 1100,
               .listStyle = true,
               .rights = {.menu = u(kMenuProcessing)}});
    // The constructor runs no search; the cards are first read when 查询 calls form_ini().
    m_cards->clearGrid();
    connect(m_cards, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickCard(row); });

    auto *frame = new QGroupBox(u("加工单信息"), this);
    auto *fields = new QGridLayout(frame);
    int n = 0;
    // Lays out four label and field pairs to a row. The sixth field, n = 5, goes to row 1, columns
    // 2 and 3. The counter is captured by reference, so the later calls carry on where the loop
    // over kFields stopped.
    const auto place = [&](const QString &caption, QWidget *field) {
        auto *label = make_label(frame, caption);
        name_by(label, field);
        fields->addWidget(label, n / 4, (n % 4) * 2);
        fields->addWidget(field, n / 4, (n % 4) * 2 + 1);
        ++n;
    };
    for (const auto &f : kFields) {
        m_text[f.box] = make_text(frame, QStringLiteral("Text(%1)").arg(f.box), {}, f.fromCard);
        if (f.box == Supplier || f.box == Processor)
            keep_room_for(m_text[f.box], Holds::Name);
        else if (f.box == Card)
            keep_room_for(m_text[f.box], Holds::Document);
        else if (f.box == Quantity)
            keep_room_for(m_text[f.box], Holds::Figure);
        else if (f.box == Spec || f.box == TargetSpec)
            keep_room_for(m_text[f.box], Holds::Spec);
        place(u(f.caption), m_text[f.box]);
    }
    m_handler = make_combo(frame, QStringLiteral("Combo2"));
    m_orderDate = make_date(frame, QStringLiteral("DTPicker1"));
    m_pickupDate = make_date(frame, QStringLiteral("DTPicker2"));
    m_organisation = make_combo(frame, QStringLiteral("Combo1"));
    place(u("经办人"), m_handler);
    place(u("制单日期"), m_orderDate);
    place(u("提货日期"), m_pickupDate);
    place(u("申请部门"), m_organisation);
    m_text[Requirements] = make_text(frame, QStringLiteral("Text(15)"));
    auto *requirementsLabel = make_label(frame, u("加工要求"));
    name_by(requirementsLabel, m_text[Requirements]);
    // Sixteen fields from kFields and four placed after them make n = 20, which gives row 6, below
    // the last filled row 4. The added 1 keeps this line clear of a partly filled last row if a
    // field is added. The box spans columns 1 to 7, the rest of the grid's width.
    fields->addWidget(requirementsLabel, n / 4 + 1, 0);
    fields->addWidget(m_text[Requirements], n / 4 + 1, 1, 1, 7);
    // One block reads both lists, so a failure on the organisations also skips the staff names.
    guarded([&] {
        db::Connection &conn = shell::app().mainConnection();
        m_organisation->addItems(shell::lookup::organisation_names(conn));
        m_handler->addItems(shell::lookup::staff_names(conn));
    });

    // This grid gets no query of its own, because its rows depend on the picked card; listOrders()
    // hands one over at each refresh.
    m_orders = new output::ReportGrid(this, {.name = QStringLiteral("M1"),
                                             .columns = {{u("加工单号"), {}, 1500}, {QStringLiteral("进货号"), {}, 1600}},
                                             .fixedTwips = 2});
    m_orders->clearGrid();
    connect(m_orders, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickOrder(row); });

    auto *bottom = new QHBoxLayout;
    auto *pickedLabel = make_label(this, u("加工序号"));
    bottom->addWidget(pickedLabel);
    for (int i = 0; i < 3; ++i) {
        m_picked[i] = make_text(this, QStringLiteral("Text2(%1)").arg(i));
        bottom->addWidget(m_picked[i]);
    }
    name_by(pickedLabel, m_picked[0]);
    // The picked order's card and quantity stand after its number without a
    // label, told from the card's boxes above.
    m_picked[1]->setAccessibleName(u("进货号（加工单）"));
    m_picked[2]->setAccessibleName(u("数量（加工单）"));
    bottom->addStretch(1);
    bottom->addWidget(make_toolbar(this, QStringLiteral("Toolbar2"),
                                   {{u("打印"), QStyle::SP_FileDialogDetailedView}, {u("删除"), QStyle::SP_TrashIcon}},
                                   click));

    // Neither search drops an empty list.
    auto *processors = new PickField(m_text[Processor], QStringLiteral("List"), {processor_pick_list, false, {}});
    connect(processors, &PickField::picked, this,
            [this](const QString &entry) { m_text[Processor]->setText(entry.trimmed()); });
    // An entry holds code and name together, and productCodeLength tells product_from_entry where
    // to part them. The name alone is kept, as the form has no box for the target's code.
    auto *products = new PickField(m_text[Target], QStringLiteral("List1"), {purchasing::product_pick_list, false, {}});
    connect(products, &PickField::picked, this, [this](const QString &entry) {
        m_text[Target]->setText(purchasing::product_from_entry(entry, shell::app().productCodeLength).name);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_cards, 2);
    layout->addWidget(frame);
    layout->addWidget(m_orders, 1);
    layout->addLayout(bottom);
    resize(1000, 720);
}

void qm_jg::toolbarClick(const QString &caption)
{
    if (caption == u("查询")) {
        form_ini();
    } else if (caption == u("保存")) {
        save();
    } else if (caption == u("确认")) {
        shell::FormRegistry::instance().open(QStringLiteral("qm_jg_sh"), shell::OpenMode::Modeless);
    } else if (caption == u("退出")) {
        close();
    } else if (caption == u("打印")) {
        print();
    } else if (caption == u("删除")) {
        remove();
    }
}

void qm_jg::form_ini()
{
    m_cards->refresh();
}

void qm_jg::pickCard(int row)
{
    // A click outside the data rows leaves the boxes as they were.
    if (!m_cards->isDataRow(row))
        return;
    // Columns are found by caption, so the captions in kPicked must match those processing_cards
    // returns. With 120 in 当前库存 the quantity box proposes 120, which can be typed over before
    // saving.
    for (const auto &p : kPicked)
        text(p.box)->setText(m_cards->textMatrix(row, m_cards->columnOf(u(p.column))).trimmed());
    // Has to follow the loop, since listOrders() reads the card number from the box just filled.
    listOrders();
}

void qm_jg::listOrders()
{
    // Taking the number from the box rather than from a grid row lets the list be rebuilt after a
    // save, when the card grid has been read again.
    const QString card = text(Card)->text();
    m_orders->refresh([card](db::Connection &c) { return processing_orders_of_card(c, card); });
}

void qm_jg::pickOrder(int row)
{
    if (!m_orders->isDataRow(row))
        return;
    const char *columns[] = {"加工单号", "进货号", "数量"};
    for (int i = 0; i < 3; ++i)
        m_picked[i]->setText(m_orders->textMatrix(row, m_orders->columnOf(u(columns[i]))).trimmed());
}

void qm_jg::save()
{
    // Quantity and fee go over as typed text. Source and target are filled by position: name,
    // code, specification, grade, colour, quality. The target's code is left empty.
    const db::Outcome outcome = save_processing(
        shell::app().mainConnection(),
        {.card = text(Card)->text(),
         .source = {text(Product)->text(), text(Code)->text(), text(Spec)->text(), text(Grade)->text(),
                    text(Colour)->text(), text(Quality)->text()},
         .supplier = text(Supplier)->text(),
         .quantity = text(Quantity)->text(),
         .processor = text(Processor)->text(),
         .handler = m_handler->currentText(),
         .fee = text(Fee)->text(),
         .target = {text(Target)->text(), {}, text(TargetSpec)->text(), text(TargetGrade)->text(),
                    text(TargetColour)->text(), text(TargetQuality)->text()},
         .orderDate = m_orderDate->date(),
         .pickupDate = m_pickupDate->date(),
         .organisation = m_organisation->currentText(),
         .requirements = text(Requirements)->text(),
         .orgCode = shell::app().login.orgCode});
    // After a failure the boxes keep their contents, so the entry can be corrected and saved
    // again.
    if (!show_outcome(outcome))
        return;
    // The save has lowered the card's balance, so the card grid is read again. The card stays in
    // the boxes for a further order, but the quantity is cleared: after 50 of 120 are saved, a
    // second 保存 does not send 50 again.
    form_ini();
    listOrders();
    text(Quantity)->clear();
}

void qm_jg::remove()
{
    if (m_picked[0]->text().trimmed().isEmpty())
        return;
    if (!show_outcome(delete_processing(shell::app().mainConnection(), m_picked[0]->text())))
        return;
    // With the boxes emptied, another click on 删除 stops at the check above.
    for (auto &[i, box] : m_picked)
        box->clear();
    listOrders();
}

void qm_jg::print()
{
    const QString order = m_picked[0]->text().trimmed();
    // Unlike remove(), which returns silently, printing tells the user to pick an order first.
    if (order.isEmpty()) {
        tell_failure(u(kPickOrderFirst));
        return;
    }
    show_outcome(output::print_through_program(u(kOrderPrintKey), order));
}

} // namespace inventory
