/*
 * Shows the purchase order window and carries its values to and from the order functions.
 * readEntry and writeEntry are the bridge: clearing, refreshing and picking a row each read the
 * boxes into an OrderEntry, let a function change it and write it back whole. Save and modify
 * share written, which clears the boxes and refills the list only after success. The list query
 * reads the application-wide currentDocKey, which the window empties when it goes.
 */
#include "purchasing/forms/c_cgd.h"

#include "purchasing/picklists.h"
#include "purchasing/texts.h"

#include "common/dates.h"
#include "db/error.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "kit/pickfield.h"
#include "shell/lookups.h"
#include "shell/rights.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace purchasing {

using namespace shell::kit;

namespace {

// A database failure while the window reads its lists: said, and the
// window stays usable.
const ErrorBox kListFailure{u(kTitlePrompt)};

// Covers the main Return key and the keypad Enter. The event type is tested first because the cast
// is valid for key events only.
bool isEnter(QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

c_cgd::c_cgd(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("c_cgd"));
    setWindowTitle(u(kCaption));
    setFont(QFont(QStringLiteral("宋体"), 9));
    buildControls();
    // fillLists ends by deselecting the combo boxes, so it has to run before writeEntry puts the
    // starting values in.
    fillLists();
    writeEntry(new_entry(common::today()));
    form_ini();
    // Comes after writeEntry because it sets 型号 to "-", which writeEntry would overwrite.
    activate();
}

c_cgd::~c_cgd()
{
    // The key is shared by the whole application; left in place, it would reach the list query of
    // the next window that reads it.
    shell::app().currentDocKey.clear();
}

void c_cgd::buildControls()
{
    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("Picture1"));
    top->setFrameShape(QFrame::StyledPanel);
    auto *title0 = make_label(top, u("商品"), {}, QStringLiteral("Label1(0)"));
    auto *title1 = make_label(top, u("采购"), {}, QStringLiteral("Label1(1)"));
    QFont big = font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    title0->setFont(big);
    title1->setFont(big);
    m_user = make_label(top, {}, {}, QStringLiteral("Label2"));
    m_number = make_label(top, {}, {}, QStringLiteral("Label3"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->addWidget(title0);
    topLayout->addWidget(title1);
    topLayout->addStretch();
    topLayout->addWidget(m_user);
    topLayout->addSpacing(24);
    topLayout->addWidget(m_number);

    // x_view: grey headings, the number column marked out, the mark column
    // practically hidden and the number column wide; the widths are in twips
    // and the faces differ by desk, so a column whose texts would be cut widens.
    m_grid = new output::ReportGrid(
        this, {.query = [](db::Connection &c) { return order_list(c, shell::app().currentDocKey); },
               .columns = {{QStringLiteral("进货号"), {}, 2000}},
               .fixedTwips = 2,
               .dataTwips = 1100,
               .listStyle = true,
               .widenToFit = true,
               .errors = kListFailure,
               .rights = {.menu = QString::fromLatin1(kRightMenu)}});
    m_grid->setWordWrap(false);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, &c_cgd::gridClicked);

    auto *frame = new QGroupBox(u("采购信息"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    for (int i = 0; i < int(m_text.size()); ++i)
        m_text[i] = make_text(frame, QStringLiteral("Text(%1)").arg(i));
    // Hidden, yet still created: readEntry and writeEntry run over the whole array, so these boxes
    // must exist and carry their values along.
    for (int i : {3, 4, 10, 16, 19})
        m_text[i]->hide();
    for (int i = 0; i < int(m_combo.size()); ++i) {
        m_combo[i] = make_combo(frame, QStringLiteral("Combo(%1)").arg(i));
        // Without this, Enter in an editable combo box would add the typed text to its list.
        m_combo[i]->setInsertPolicy(QComboBox::NoInsert);
    }
    m_combo[KindCombo]->addItems({u("买断"), u("代销"), u("退货")});
    m_lrq = make_label(frame, {}, {}, QStringLiteral("Lrq"));
    m_ship = make_date(frame, QStringLiteral("DTPicker1"));
    m_production = make_date(frame, QStringLiteral("DTPicker2"));

    auto *charges = new QWidget(frame);
    auto *chargesLayout = new QHBoxLayout(charges);
    chargesLayout->setContentsMargins(0, 0, 0, 0);
    chargesLayout->addWidget(m_text[FreightBox]);
    chargesLayout->addWidget(m_text[ChargesBox]);
    // One label "运费/杂费" stands before both boxes: each is read by its half.
    m_text[FreightBox]->setAccessibleName(u("运费"));
    m_text[ChargesBox]->setAccessibleName(u("杂费"));

    // Three entries a row, listed row by row.
    struct Place {
        const char *label;
        QWidget *control;
    };
    const Place places[] = {
        {"供应商", m_text[SupplierBox]},     {"规格", m_text[SpecBox]},       {"计量单位", m_combo[UnitCombo]},
        {"产品名称", m_text[ProductNameBox]}, {"型号", m_text[ModelBox]},      {"输入日期", m_lrq},
        {"产品编码", m_text[ProductCodeBox]}, {"材质", m_text[GradeBox]},      {"运费/杂费", charges},
        {"分公司", m_combo[BranchCombo]},     {"颜色", m_text[ColourBox]},     {"产地", m_text[OriginBox]},
        {"采购性质", m_combo[KindCombo]},     {"等级", m_text[ClassBox]},      {"进货人员", m_combo[BuyerCombo]},
        {"质保书号", m_text[CertificateBox]}, {"数量", m_text[QuantityBox]},   {"生产日期", m_production},
        {"合同号", m_text[ContractBox]},      {"件数", m_text[PiecesBox]},     {"备注", m_text[RemarkBox]},
        {"发货日期", m_ship},                 {"价格", m_text[PriceBox]},
    };
    auto *entries = new QGridLayout;
    int n = 0;
    for (const Place &p : places) {
        auto *label = make_label(frame, u(p.label));
        name_by(label, p.control);
        // Each entry takes two grid columns, label then control. For 材质, n is 7, so it goes to row
        // 2 with its label in column 2 and its box in column 3.
        entries->addWidget(label, n / 3, (n % 3) * 2);
        entries->addWidget(p.control, n / 3, (n % 3) * 2 + 1);
        ++n;
    }

    m_save = make_button(frame, QStringLiteral("Command(0)"), QStringLiteral("保存"));
    auto *del = make_button(frame, QStringLiteral("Command1"), QStringLiteral("删除"));
    auto *mod = make_button(frame, QStringLiteral("Command2"), QStringLiteral("修改"));
    auto *ref = make_button(frame, QStringLiteral("Command3"), QStringLiteral("刷新"));
    auto *prn = make_button(frame, QStringLiteral("Command4"), QStringLiteral("打印"));
    m_quit = make_button(frame, QStringLiteral("Command(1)"), QStringLiteral("退出"));
    connect(m_save, &QPushButton::clicked, this, &c_cgd::save);
    connect(del, &QPushButton::clicked, this, &c_cgd::remove);
    connect(mod, &QPushButton::clicked, this, &c_cgd::modify);
    connect(ref, &QPushButton::clicked, this, &c_cgd::refresh);
    connect(prn, &QPushButton::clicked, this, &c_cgd::print);
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_save, del, mod, ref, prn, m_quit})
        buttons->addWidget(b);

    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(entries);
    frameLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(frame);
    resize(1000, 700);

    // Runs down the first column of entries, then the second, then the third, not along the rows.
    // enterIn moves by this order too, so a change here also changes where Enter goes. The boxes
    // for 杂费 and 备注 come last, after the buttons.
    const QList<QWidget *> tabOrder = {
        m_text[SupplierBox], m_text[ProductNameBox], m_text[ProductCodeBox], m_combo[BranchCombo],
        m_combo[KindCombo], m_text[CertificateBox], m_text[ContractBox], m_ship, m_text[SpecBox],
        m_text[ModelBox], m_text[GradeBox], m_text[ColourBox], m_text[ClassBox], m_text[QuantityBox],
        m_text[PiecesBox], m_text[PriceBox], m_combo[UnitCombo], m_text[FreightBox], m_text[OriginBox],
        m_combo[BuyerCombo], m_production, m_grid, m_save, m_quit, del, mod, ref, prn,
        m_text[ChargesBox], m_text[RemarkBox],
    };
    set_tab_order(tabOrder);

    for (QLineEdit *t : m_text)
        t->installEventFilter(this);
    for (QComboBox *c : m_combo) {
        // Both the combo box and the line edit inside it are watched, so Enter is caught whichever
        // of them gets the key; eventFilter treats the two as one.
        c->installEventFilter(this);
        c->lineEdit()->installEventFilter(this);
    }
    for (QDateEdit *d : {m_ship, m_production})
        d->installEventFilter(this);

    // The pick lists lie over the window, hidden until Enter in their box fills them.
    auto *suppliers = new PickField(m_text[SupplierBox], QStringLiteral("List"), {supplier_pick_list, false, kListFailure});
    auto *products = new PickField(m_text[ProductNameBox], QStringLiteral("List1"), {product_pick_list, true, kListFailure});
    auto *origins = new PickField(m_text[OriginBox], QStringLiteral("List2"), {origin_pick_list, true, kListFailure});
    connect(suppliers, &PickField::picked, this, [this](const QString &entry) {
        m_text[SupplierBox]->setText(supplier_from_entry(entry));
    });
    connect(products, &PickField::picked, this, [this](const QString &entry) {
        // Name and code both come out of the one entry text, using the code length set for the
        // application.
        const ProductPick p = product_from_entry(entry, shell::app().productCodeLength);
        m_text[ProductNameBox]->setText(p.name);
        m_text[ProductCodeBox]->setText(p.code);
        m_combo[BranchCombo]->setFocus(); // past the code the pick filled
    });
    connect(origins, &PickField::picked, this, [this](const QString &entry) {
        m_text[OriginBox]->setText(origin_from_entry(entry));
    });
}

void c_cgd::fillLists()
{
    // One guard covers the three reads: when one fails, the lists after it stay empty, and the
    // user can still type into those boxes.
    guarded(
        [&] {
            db::Connection &conn = shell::app().mainConnection();
            m_combo[UnitCombo]->addItems(order_units(conn));
            m_combo[BranchCombo]->clear();
            m_combo[BranchCombo]->addItems(shell::lookup::organisation_names(conn));
            m_combo[BuyerCombo]->addItems(shell::lookup::staff_names(conn));
        },
        kListFailure);
    // A combo box selects its first item when items are added to an empty one. Deselecting here,
    // after the guard, leaves nothing chosen even when a read failed.
    for (QComboBox *c : m_combo)
        c->setCurrentIndex(-1);
}

void c_cgd::activate()
{
    const shell::LoginContext &login = shell::app().login;
    m_user->setText(u("@ 当前用户是:  ") + login.orgName + u("的  ") + login.userName);
    m_text[ModelBox]->setText(QStringLiteral("-"));
}

bool c_cgd::event(QEvent *e)
{
    // Coming back from another window puts "-" into 型号 again; coming back
    // from one of this window's own message boxes does not, or a save's
    // message would undo what clr emptied.
    if (activation_due(e, m_lostToMessage))
        activate();
    // Each event still goes on to QDialog, so the work above only adds to its normal handling.
    return QDialog::event(e);
}

void c_cgd::form_ini()
{
    // Row 0 holds the headings, so the first data row becomes current. This gives remove a row to
    // work on before the user has clicked one.
    if (m_grid->refresh())
        m_grid->setCurrentCell(1, 1);
}

OrderEntry c_cgd::readEntry() const
{
    OrderEntry e;
    for (int i = 0; i < int(m_text.size()); ++i)
        e.text[i] = m_text[i]->text();
    for (int i = 0; i < int(m_combo.size()); ++i)
        e.combo[i] = m_combo[i]->currentText();
    // The date comes from the member because the label only shows it as text; writeEntry sets the
    // two together.
    e.entryDate = m_entryDate;
    e.shipDate = m_ship->date();
    e.productionDate = m_production->date();
    return e;
}

void c_cgd::writeEntry(const OrderEntry &e)
{
    for (int i = 0; i < int(m_text.size()); ++i)
        m_text[i]->setText(e.text[i]);
    for (int i = 0; i < int(m_combo.size()); ++i) {
        // An empty text also drops the list selection; otherwise the old item would stay current
        // behind an empty edit field. Other texts need not be in the list, as readEntry takes the
        // edit text and not the index.
        if (e.combo[i].isEmpty())
            m_combo[i]->setCurrentIndex(-1);
        m_combo[i]->setEditText(e.combo[i]);
    }
    m_entryDate = e.entryDate;
    m_lrq->setText(common::iso_date(m_entryDate));
    m_ship->setDate(e.shipDate);
    m_production->setDate(e.productionDate);
}

void c_cgd::clr()
{
    // clear_after_save alone decides what is emptied; whatever it leaves in the entry is written
    // back unchanged.
    OrderEntry e = readEntry();
    clear_after_save(e);
    writeEntry(e);
}

void c_cgd::save()
{
    if (!shell::check_right(QString::fromLatin1(kRightSave)))
        return;
    written(save_order(shell::app().mainConnection(), readEntry()));
}

void c_cgd::modify()
{
    if (!shell::check_right(QString::fromLatin1(kRightModify)))
        return;
    // The card to change is the one named in the number label, which gridClicked sets. Until a row
    // has been clicked the label is empty.
    written(modify_order(shell::app().mainConnection(), m_number->text(), readEntry()));
}

void c_cgd::written(const db::Outcome &outcome)
{
    // The outcome is shown before anything is cleared, and a failure ends here without touching
    // the boxes or the list.
    if (!show_outcome(outcome))
        return; // the boxes keep what was typed, so the user can try again
    clr();
    form_ini();
    m_text[SupplierBox]->setFocus();
}

void c_cgd::remove()
{
    if (!shell::check_right(QString::fromLatin1(kRightDelete)))
        return;
    int row = m_grid->currentRow();
    // With no current row, or the heading row, the first data row is taken. It is then made
    // current, so the user sees which line the question is about.
    if (row < 1)
        row = 1;
    m_grid->setCurrentCell(row, 1);
    const QString number = trim_spaces(m_grid->textMatrix(row, 1));
    const platform::Answer answer = platform::msgbox(u(kDeleteAsk).arg(number), u(kTitleSystemBang),
                                                     platform::Icon::Question, platform::Buttons::YesNo);
    // In an empty list the number is empty, and then even a Yes deletes nothing.
    if (answer != platform::Answer::Yes || number.isEmpty())
        return;
    // Only the list is refilled; the entry boxes keep their contents after a deletion.
    if (show_outcome(delete_order(shell::app().mainConnection(), number)))
        form_ini();
}

void c_cgd::refresh()
{
    // Works on the entry boxes only; the list is not read again. Today's date is passed in, so
    // refresh_entry need not ask the clock.
    OrderEntry e = readEntry();
    refresh_entry(e, common::today());
    writeEntry(e);
}

void c_cgd::print()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    // Does nothing when no form is registered under this name.
    if (forms.has(QStringLiteral("c_cgd_dy")))
        forms.open(QStringLiteral("c_cgd_dy"), shell::OpenMode::Modal);
}

void c_cgd::gridClicked(int row, int column)
{
    Q_UNUSED(column);
    // A click on the headings or in a grid of just two rows by two columns loads nothing.
    if (row < 1 || (m_grid->rows() == 2 && m_grid->cols() == 2))
        return;
    // A click toggles the "#" mark of its own row and leaves the others, so several rows can be
    // marked at once. The cells are copied afterwards, so cell 0 holds the new mark.
    m_grid->setTextMatrix(row, 0, m_grid->textMatrix(row, 0) == QLatin1String("#") ? QString() : QStringLiteral("#"));
    QStringList cells;
    for (int c = 0; c < m_grid->cols(); ++c)
        cells << m_grid->textMatrix(row, c);
    // Starting from the current boxes means that whatever load_list_row leaves alone keeps its
    // value. The number it returns goes to the label that modify reads.
    OrderEntry e = readEntry();
    m_number->setText(load_list_row(e, cells));
    writeEntry(e);
}

bool c_cgd::eventFilter(QObject *watched, QEvent *e)
{
    if (isEnter(e)) {
        QWidget *w = qobject_cast<QWidget *>(watched);
        // The line edit inside a combo box stands for its combo.
        if (w && qobject_cast<QComboBox *>(w->parentWidget()))
            w = w->parentWidget();
        // Returning true swallows the key, so Enter never reaches QDialog, which would press a
        // default button.
        if (w && enterIn(w))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool c_cgd::enterIn(QWidget *box)
{
    if (box == m_ship) {
        m_text[SpecBox]->setFocus();
    } else if (box == m_production) {
        // 生产日期 needs its own case because the list comes next in the tab order, and Enter should
        // go to the save button instead.
        m_save->setFocus();
    } else {
        focusNextChild();
    }
    return true;
}

} // namespace purchasing
