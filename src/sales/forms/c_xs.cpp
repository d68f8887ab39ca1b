/*
 * Runs the window in which a sales note is written or modified. A search fills the card grid, a
 * picked card becomes a line of the note, and the lines with the header go to save_sales_note;
 * when shell::app().currentDocKey names a note, that note is loaded instead and goes back through
 * modify_note. The line grid keeps a total row under its lines, and m_counter is the index of that
 * row, so lines are rows 1 to m_counter - 1. m_writing is set while the code itself fills the line
 * grid, so that lineChanged reacts to the user's edits alone.
 */
#include "sales/forms/c_xs.h"

#include "purchasing/picklists.h"

#include "common/dates.h"
#include "common/storable.h"
#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/pickfield.h"
#include "shell/rights.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace sales {

using namespace shell::kit;

namespace {

// Positions in m_command; the captions array in buildControls must keep the same order.
enum Command { QueryCommand, SaveCommand, ClearCommand, QuitCommand };
// Positions in m_combo, and so also the numbers in the object names Combo(0) to Combo(2).
enum Combo { CategoryCombo, SalespersonCombo, PaymentCombo };

// Per line: the card's sales price limit on the card cell, the last price
// the check let stand on the price cell.
constexpr int kLimitRole = Qt::UserRole;
// Equal to kLimitRole without a clash, because the two values sit on different cells of the line.
constexpr int kAcceptedRole = Qt::UserRole;

// The card list's columns by their place in the grid.
constexpr int kCardLimitCol = 8;
constexpr int kCardsTaken = 11; // 进货号 .. 单位 become line columns 2 .. 12

// Compared with column 1 of the card list to tell the total row from a card, so that it cannot be
// clicked or picked as one.
const QString kTotalCaption = QStringLiteral("合计:");

// The card list: its query's twelve columns, 进货号 wide, the balance summed
// under the list (tj) in the style of the lists (x_view).
output::ReportSpec cardListSpec()
{
    output::ReportSpec s;
    s.columns = {{QStringLiteral("进货号"), {}, 2000}, {QStringLiteral("当前库存"), {}, 0, {}, true}};
    s.fixedTwips = 4;
    s.dataTwips = 1100;
    s.listStyle = true;
    s.selectRows = true;
    s.totals = output::ReportTotals{};
    return s;
}

// The columns open to typing on a line picked from a card. loadNote starts from this set too, but
// shuts the quantity and opens specification, grade and colour.
bool editable(int column)
{
    switch (column) {
    case QuantityCol:
    case PriceCol:
    case FreightCol:
    case CraneCol:
    case RemarkCol: return true;
    default: return false;
    }
}

} // namespace

// The order matters: clearLines sets m_counter and the headings, and activate may then load a note
// over them.
c_xs::c_xs(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("c_xs"));
    make_fixed_dialog(this, u(kNoteCaption));
    setFont(QFont(QStringLiteral("宋体"), 9));
    buildControls();
    m_combo[PaymentCombo]->addItems(kPaymentMethods);
    // Adding items to an empty combo box selects the first one; this takes that choice back, so
    // the user has to choose a payment method.
    m_combo[PaymentCombo]->setCurrentIndex(-1);
    clearLines();
    activate();
}

c_xs::~c_xs()
{
    // The key asks for a note to be loaded; left in place, it would make the next window of this
    // kind open that note again instead of an empty one.
    shell::app().currentDocKey.clear();
}

void c_xs::buildControls()
{
    auto *banner = make_label(this, u("商品销售"), {}, QStringLiteral("Label1"));
    QFont big = font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    banner->setFont(big);
    m_user = make_label(this, {}, {}, QStringLiteral("Label2"));
    auto *top = new QHBoxLayout;
    top->addWidget(banner);
    top->addStretch();
    top->addWidget(m_user);

    m_product = make_text(this, QStringLiteral("x_cp"));
    m_productCode = make_label(this, {}, {}, QStringLiteral("L_bm(1)"));
    m_spec = make_text(this, QStringLiteral("Text1"));
    for (QLineEdit *search : {m_product, m_spec})
        limit_typing(search, db::kSearchMaxLength);
    const char *captions[] = {"查询", "保存", "清除", "退出"};
    auto *search = new QHBoxLayout;
    auto *productLabel = make_label(this, u("产品名称"));
    name_by(productLabel, m_product);
    search->addWidget(productLabel);
    search->addWidget(m_product);
    search->addWidget(m_productCode);
    auto *specLabel = make_label(this, u("规格"));
    name_by(specLabel, m_spec);
    search->addWidget(specLabel);
    search->addWidget(m_spec);
    for (int i = 0; i < int(m_command.size()); ++i) {
        m_command[i] = make_button(this, QStringLiteral("Command(%1)").arg(i), u(captions[i]));
        search->addWidget(m_command[i]);
    }
    m_modify = make_button(this, QStringLiteral("Command1"), u("修改"));
    m_modify->setToolTip(u("修改->可以修改《销售类别、购货单位、价格、运费、调费、备注》"));
    // Stays off until loadNote has filled the window, since modify needs the key of a stored note.
    m_modify->setEnabled(false);
    search->addWidget(m_modify);

    m_cards = new output::ReportGrid(this, cardListSpec());
    m_pieces = new QListWidget(this);
    m_pieces->setObjectName(QStringLiteral("List2"));
    // Hidden until a card with unsold pieces is clicked.
    m_pieces->hide();
    auto *cards = new QHBoxLayout;
    cards->addWidget(m_cards, 1);
    cards->addWidget(m_pieces);

    m_customer = make_text(this, QStringLiteral("x_yh"));
    limit_typing(m_customer, db::kSearchMaxLength);
    m_customerCode = make_label(this, {}, {}, QStringLiteral("L_bm(0)"));
    const char *comboNames[] = {"Combo(0)", "Combo(1)", "Combo(2)"};
    for (int i = 0; i < int(m_combo.size()); ++i)
        m_combo[i] = make_combo(this, QString::fromLatin1(comboNames[i]));
    m_combo[CategoryCombo]->addItems(kSalesCategories);
    m_combo[CategoryCombo]->setCurrentIndex(-1);
    m_pieceIds = make_combo(this, QStringLiteral("Combo1"));
    m_noteDate = make_date(this, QStringLiteral("DTPicker1"));
    m_validDate = make_date(this, QStringLiteral("DTPicker2"));
    m_noInvoice = make_check(this, QStringLiteral("Check"), u("不开票"));
    auto *header = new QGridLayout;
    const struct {
        const char *label;
        QWidget *field;
    } fields[] = {
        {"用户名称", m_customer},        {"销售类别", m_combo[CategoryCombo]}, {"付款方式", m_combo[PaymentCombo]},
        {"业务员", m_combo[SalespersonCombo]}, {"件重ID", m_pieceIds},        {"开单日期", m_noteDate},
        {"有效日期", m_validDate},
    };
    // Four label and field pairs go in a row. The sixth field, 开单日期, has n = 5 and lands in row 1,
    // its label in column 2 and the field in column 3.
    int n = 0;
    for (const auto &f : fields) {
        auto *label = make_label(this, u(f.label));
        name_by(label, f.field);
        header->addWidget(label, n / 4, (n % 4) * 2);
        header->addWidget(f.field, n / 4, (n % 4) * 2 + 1);
        ++n;
    }
    header->addWidget(m_customerCode, 2, 1);
    // Row 1, column 7 is where the field of an eighth pair would stand; the seven pairs above
    // leave it free.
    header->addWidget(m_noInvoice, 1, 7);

    m_lines = new platform::FlexGrid(this);
    m_lines->setObjectName(QStringLiteral("m1"));
    m_lines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    auto *note = make_label(this, u("修改:数量修改在实发审核处修改。其他在此可以修改。"), {}, QStringLiteral("Label3"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(search);
    layout->addLayout(cards, 2);
    layout->addLayout(header);
    layout->addWidget(m_lines, 2);
    layout->addWidget(note);
    resize(1000, 700);

    // The customer list drops even when it finds nothing; the product list
    // only with products.
    PickSpec customerSearch;
    customerSearch.lookup = customer_entries;
    PickSpec productSearch;
    productSearch.lookup = product_entries;
    productSearch.dropWhenEmpty = false;
    auto *customers = new PickField(m_customer, QStringLiteral("List"), customerSearch);
    auto *products = new PickField(m_product, QStringLiteral("List1"), productSearch);
    connect(customers, &PickField::picked, this, [this](const QString &entry) {
        const CustomerPick p = customer_from_entry(entry);
        // setText does not emit textEdited, so the connection below that clears the code does not
        // undo the pick.
        m_customer->setText(p.name);
        m_customerCode->setText(p.code);
    });
    connect(products, &PickField::picked, this, [this](const QString &entry) {
        const purchasing::ProductPick p = purchasing::product_from_entry(entry, shell::app().productCodeLength);
        m_product->setText(p.name);
        m_productCode->setText(p.code);
    });
    // A name typed over a picked customer is not that customer: its code goes.
    connect(m_customer, &QLineEdit::textEdited, m_customerCode, &QLabel::clear);

    connect(m_command[QueryCommand], &QPushButton::clicked, this, &c_xs::queryCards);
    connect(m_command[SaveCommand], &QPushButton::clicked, this, &c_xs::save);
    connect(m_command[ClearCommand], &QPushButton::clicked, this, [this] {
        clearLines();
        clr();
    });
    connect(m_command[QuitCommand], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_modify, &QPushButton::clicked, this, &c_xs::modify);
    connect(m_cards, &platform::FlexGrid::cellClicked, this, [this](int row, int) { cardClicked(row); });
    // A double click does the same as Enter in the card list, which reaches pickCard through
    // enterIn.
    connect(m_cards, &platform::FlexGrid::cellDoubleClicked, this, [this] { pickCard(); });
    connect(m_pieces, &QListWidget::itemChanged, this, &c_xs::pieceTicked);
    connect(m_lines, &platform::FlexGrid::cellClicked, this, &c_xs::lineClicked);
    connect(m_lines, &platform::FlexGrid::cellChanged, this, &c_xs::lineChanged);

    // Tab reads the window as it stands: the search row, the cards, the
    // header row by row (as Enter walks 销售类别, 付款方式, 业务员), the lines.
    set_tab_order({m_product, m_spec, m_command[QueryCommand], m_command[SaveCommand], m_command[ClearCommand],
                   m_command[QuitCommand], m_modify, m_cards, m_pieces, m_customer, m_combo[CategoryCombo],
                   m_combo[PaymentCombo], m_combo[SalespersonCombo], m_pieceIds, m_noteDate, m_validDate, m_noInvoice,
                   m_lines});

    m_spec->installEventFilter(this);
    m_cards->installEventFilter(this);
    // The keys of an editable combo box arrive at its inner line edit, so both objects are
    // watched. make_combo has to return editable boxes, as lineEdit() is null on others.
    for (QComboBox *c : m_combo) {
        c->installEventFilter(this);
        c->lineEdit()->installEventFilter(this);
    }
}

// Brings the window up to date when it is opened and again when the user returns from another
// window. Focus and dates are set anew each time, and a note named by currentDocKey is read from
// the database again, which replaces what the window showed.
void c_xs::activate()
{
    m_product->setFocus();
    m_writing = true;
    // Widens and never narrows: a loaded note has one column more, for the line key, and that
    // column must survive a repeated activation.
    if (m_lines->cols() < kLineColumns)
        m_lines->setCols(kLineColumns);
    for (int c = MarkCol; c <= RemarkCol; ++c)
        m_lines->setTextMatrix(0, c, kLineHeadings.at(c));
    m_writing = false;
    m_noteDate->setDate(common::today());
    m_validDate->setDate(common::today().addDays(1));
    QComboBox *people = m_combo[SalespersonCombo];
    // Kept because adding names to an empty box changes its text; it is put back once the list is
    // filled.
    const QString typed = people->currentText();
    // Names already in the box are skipped, since this runs at each activation and would otherwise
    // list them twice.
    guarded([&] {
        for (const QString &name : salesperson_names(shell::app().mainConnection()))
            if (people->findText(name) < 0)
                people->addItem(name);
    });
    // Nothing chosen yet stays nothing chosen, so Down picks the first name.
    if (typed.isEmpty())
        people->setCurrentIndex(-1);
    else
        people->setEditText(typed);
    setLineWidths();
    const shell::LoginContext &login = shell::app().login;
    m_user->setText(u("@ 当前用户是:  ") + login.orgName + u("的  ") + login.userName);
    // Comes last so that the dates of the stored note replace the defaults set above.
    if (!shell::app().currentDocKey.isEmpty())
        loadNote(shell::app().currentDocKey);
}

// Fills the window from a stored note and switches it from saving to modifying. If reading fails
// or the note has no lines, the window is left as it was.
void c_xs::loadNote(const QString &key)
{
    LoadedNote loaded;
    if (!guarded([&] { loaded = load_note(shell::app().mainConnection(), key); }) || loaded.note.lines.isEmpty())
        return;
    const int n = int(loaded.note.lines.size());
    m_writing = true;
    // Heading, lines and total row: three lines make five rows, with the total in row 4, which is
    // the value m_counter gets below.
    m_lines->setRows(n + 2);
    // The extra column carries the key of the stored line, which readNote hands back for
    // modify_note.
    m_lines->setCols(kLineColumns + 1);
    m_lines->setTextMatrix(0, LineKeyCol, kLineHeadings.at(LineKeyCol));
    for (int r = 1; r <= n + 1; ++r) {
        for (int c = MarkCol; c <= LineKeyCol; ++c) {
            m_lines->setTextMatrix(r, c, r <= n ? loaded.note.lines.at(r - 1).cell[c] : QString());
            // What the modification stores may be edited; quantities change only by confirmation.
            const bool stored = r <= n && (editable(c) || c == SpecCol || c == GradeCol || c == ColourCol)
                                && c != QuantityCol;
            m_lines->item(r, c)->setFlags(stored ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        if (r <= n) {
            // The stored price counts as accepted, even below the limit. checkPrice acts when the
            // text differs from it, so an old price is not questioned until someone changes it.
            m_lines->item(r, CardCol)->setData(kLimitRole, loaded.limits.at(r - 1));
            m_lines->item(r, PriceCol)->setData(kAcceptedRole, m_lines->textMatrix(r, PriceCol));
        }
    }
    m_writing = false;
    const NoteHeader &h = loaded.note.header;
    m_customer->setText(h.customer);
    m_customerCode->setText(h.customerCode);
    m_combo[CategoryCombo]->setEditText(h.category);
    m_combo[SalespersonCombo]->setEditText(h.salesperson);
    m_combo[PaymentCombo]->setEditText(h.payment);
    m_noteDate->setDate(h.noteDate);
    m_validDate->setDate(h.validDate);
    m_noInvoice->setChecked(h.noInvoice);
    // A loaded note must not be saved as a new one, nor take further cards from a search;
    // modifying and quitting are what remain.
    for (int c : {QueryCommand, SaveCommand, ClearCommand})
        m_command[c]->setEnabled(false);
    m_modify->setEnabled(true);
    m_counter = n + 1;
    js();
    setLineWidths();
    m_lines->setColumnWidth(LineKeyCol, 15 * fontMetrics().averageCharWidth() + 8);
}

// Sends the window's content back under the key it was loaded by. The right is checked before
// anything is read or written.
void c_xs::modify()
{
    if (!shell::check_right(QString::fromLatin1(kRightNoteModify)))
        return;
    const ModifyResult r = modify_note(shell::app().mainConnection(), shell::app().currentDocKey, readNote());
    // Said after the commit; the window keeps what it shows.
    for (qsizetype i = 0; i < r.cost.notUnique.size(); ++i)
        platform::msgbox(QString::fromUtf8(purchasing::kCostLotNotUnique), {}, platform::Icon::Information);
    show_outcome(r);
}

// Widths are counted in average characters of the current font plus 8 pixels: at 6 pixels a
// character, the card column is 15 * 6 + 8 = 98 wide. It is called again after the grid has been
// rebuilt or refilled.
void c_xs::setLineWidths()
{
    const int ch = fontMetrics().averageCharWidth();
    const std::pair<int, int> widths[] = {{MarkCol, 3}, {CardCol, 15}, {NameCol, 9}, {SpecCol, 13}, {ColourCol, 5},
                                          {OriginCol, 6}};
    for (const auto &[column, chars] : widths)
        m_lines->setColumnWidth(column, chars * ch + 8);
}

bool c_xs::event(QEvent *e)
{
    // Coming back from another window runs the activation again; coming back
    // from this window's own message or input box does not, or the answer to
    // the price check would move the focus and reset the dates.
    if (activation_due(e, m_lostToMessage))
        activate();
    return QDialog::event(e);
}

bool c_xs::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_cards) {
        // The tick shows which card Enter would pick while the list has the focus, and goes when
        // the focus leaves. Row 0 is the heading and is left alone.
        if (e->type() == QEvent::FocusIn && m_cards->currentRow() > 0)
            m_cards->setTextMatrix(m_cards->currentRow(), 0, QStringLiteral("√"));
        else if (e->type() == QEvent::FocusOut && m_cards->currentRow() > 0)
            m_cards->setTextMatrix(m_cards->currentRow(), 0, QString());
    }
    if (is_enter(e)) {
        QObject *box = watched;
        // The line edit inside a combo box stands for its combo.
        if (auto *w = qobject_cast<QWidget *>(watched); w && qobject_cast<QComboBox *>(w->parentWidget()))
            box = w->parentWidget();
        // An Enter that was used is swallowed here; passed on, it could reach the dialog and press
        // its default button.
        if (enterIn(box))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

// Maps Enter to the next step of the work: from the specification to the query button, from a card
// into the note, and through the three combo boxes to the save button. False means that Enter has
// no meaning of its own here and takes its normal course.
bool c_xs::enterIn(QObject *box)
{
    if (box == m_spec)
        m_command[QueryCommand]->setFocus();
    else if (box == m_cards)
        pickCard();
    else if (box == m_combo[CategoryCombo])
        m_combo[PaymentCombo]->setFocus();
    else if (box == m_combo[PaymentCombo])
        m_combo[SalespersonCombo]->setFocus();
    else if (box == m_combo[SalespersonCombo])
        m_command[SaveCommand]->setFocus();
    else
        return false;
    return true;
}

// The right is checked here and not in showCards, because save also refreshes the list and must
// not depend on the right to query.
void c_xs::queryCards()
{
    if (!shell::check_right(QString::fromLatin1(kRightCardQuery)))
        return;
    showCards(true);
}

void c_xs::showCards(bool withTotal)
{
    const QString product = m_product->text();
    const QString spec = m_spec->text();
    // The total is a setting of the grid, so it is taken out for one refresh and put back
    // afterwards. It is put back before the result is looked at, so a failed refresh does not lose
    // it for the next query.
    const std::optional<output::ReportTotals> totals = m_cards->spec().totals;
    if (!withTotal)
        m_cards->spec().totals.reset();
    const bool shown = m_cards->refresh(
        [&](db::Connection &conn) { return card_list(conn, product, spec); });
    m_cards->spec().totals = totals;
    if (!shown)
        return;
    m_cards->setRowHeight(0, 500 / 15);
    // Has to come before setFocus: the focus event ticks the current row, and without a current
    // row above 0 no card would be ticked.
    m_cards->setCurrentCell(1, 1);
    m_cards->setFocus();
}

// Offers the unsold pieces of the clicked card for ticking. The ids in m_pieceIds are left alone,
// so pieces ticked under an earlier card stay part of the note.
void c_xs::cardClicked(int row)
{
    if (m_cards->isEmptyGrid() || row < 1 || m_cards->textMatrix(row, 1) == kTotalCaption)
        return;
    QStringList items;
    // If the read fails, items stays empty and the piece list is hidden, as for a card without
    // pieces.
    guarded([&] { items = unsold_pieces(shell::app().mainConnection(), m_cards->textMatrix(row, 1).trimmed()); });
    // Making an item checkable and setting its state emit itemChanged. Without the blocker
    // pieceTicked would run while the list is being filled and overwrite the quantity of the last
    // line with 0.
    const QSignalBlocker quiet(m_pieces);
    m_pieces->clear();
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, m_pieces);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_pieces->setVisible(!items.isEmpty());
}

// Appends the current card to the note. The old total row becomes the new line and a fresh total
// row is added below it: with two lines m_counter is 3, so the card goes into row 3, the grid
// grows to five rows and m_counter becomes 4.
void c_xs::pickCard()
{
    const int row = m_cards->currentRow();
    if (m_cards->isEmptyGrid() || row < 1 || m_cards->textMatrix(row, 1) == kTotalCaption)
        return;
    m_writing = true;
    const int line = m_counter;
    m_lines->setRows(line + 2);
    // Card column c lands in line column c + 1, because column 1 of a line is not taken from the
    // card; the limit, for example, moves from column 8 to column 9.
    for (int c = 1; c <= kCardsTaken; ++c)
        m_lines->setTextMatrix(line, c + 1, m_cards->textMatrix(row, c).trimmed());
    for (int c = MarkCol; c <= RemarkCol; ++c) {
        platform::FlexItem *cell = m_lines->item(line, c);
        // A cell that was never written has no item to put flags or data on; writing an empty text
        // creates one.
        if (!cell) {
            m_lines->setTextMatrix(line, c, QString());
            cell = m_lines->item(line, c);
        }
        cell->setFlags(editable(c) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                   : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // The limit is kept as a number on the cell, so checkPrice need not read it back from
    // displayed text.
    m_lines->item(line, CardCol)->setData(kLimitRole, m_cards->valueMatrix(row, kCardLimitCol).toDouble());
    m_lines->item(line, PriceCol)->setData(kAcceptedRole, m_lines->textMatrix(line, PriceCol));
    ++m_counter;
    for (int c = 1; c < m_lines->cols(); ++c) {
        m_lines->setTextMatrix(m_counter, c, QString());
        // The total row can be neither selected nor edited.
        m_lines->item(m_counter, c)->setFlags(Qt::ItemIsEnabled);
    }
    m_writing = false;
    js();
    // Written after js, and with m_writing already off; lineChanged still ignores it because the
    // row is m_counter.
    m_lines->setTextMatrix(m_counter, CardCol, u("合计金额:"));
    setLineWidths();
    m_customer->setFocus();
}

// Keeps the quantity of the note and the list of piece ids in step with the ticks. The sum is
// built anew from the ticked pieces on show, so unticking needs no subtraction.
void c_xs::pieceTicked(QListWidgetItem *item)
{
    common::Money sum;
    for (int i = 0; i < m_pieces->count(); ++i)
        if (m_pieces->item(i)->checkState() == Qt::Checked)
            sum += piece_weight(m_pieces->item(i)->text());
    // The sum goes to the last line, the one picked most recently: with m_counter at 3 that is row
    // 2. Before a first card is picked there is no line to write to, but the id below is recorded
    // all the same.
    if (m_counter > 1) {
        m_writing = true;
        m_lines->setTextMatrix(m_counter - 1, QuantityCol, sum.toPlainText());
        m_writing = false;
        js();
    }
    const QString id = piece_id(item->text());
    // Looked up first so that an id is held once, however often itemChanged fires for its piece.
    const int at = m_pieceIds->findText(id);
    if (item->checkState() == Qt::Checked && at < 0)
        m_pieceIds->addItem(id);
    else if (item->checkState() != Qt::Checked && at >= 0)
        m_pieceIds->removeItem(at);
}

// Switches the tick and the yellow background of a line on and off. The text of the cell is the
// state: empty means unmarked. Clicks on the heading, the total row or another column do nothing.
void c_xs::lineClicked(int row, int column)
{
    if (column != MarkCol || row < 1 || row >= m_counter)
        return;
    const bool marked = m_lines->textMatrix(row, MarkCol).isEmpty();
    m_writing = true;
    m_lines->setTextMatrix(row, MarkCol, marked ? QStringLiteral("√") : QString());
    m_lines->item(row, MarkCol)->setBackground(marked ? QColor(0xFF, 0xFF, 0x00) : QColor(0xFF, 0xFF, 0xFF));
    m_writing = false;
}

// Passes the user's edits on: a price goes to checkPrice, which ends by summing, and another
// column is summed at once. Edits by the code, the heading and the total row are left out.
void c_xs::lineChanged(int row, int column)
{
    if (m_writing || row < 1 || row >= m_counter)
        return;
    if (column != PriceCol) {
        js();
        return;
    }
    // Asked once the edit has closed, never from inside it.
    QMetaObject::invokeMethod(this, [this, row] { checkPrice(row); }, Qt::QueuedConnection);
}

// Decides whether a changed price may stand. One that is too large to store is put back; one below
// the card's limit needs the override code.
void c_xs::checkPrice(int row)
{
    // The call was queued, so the lines may have been cleared since the edit and the row may no
    // longer be a line.
    if (row >= m_counter)
        return;
    platform::FlexItem *price = m_lines->item(row, PriceCol);
    const QString typed = price->text();
    const QString before = price->data(kAcceptedRole).toString();
    if (typed != before) {
        bool keep = true;
        // Tested before the limit, so a price that could not be stored is refused without asking
        // for the code.
        if (!common::storable_amount(typed)) {
            platform::msgbox(u(common::kTooBig), {}, platform::Icon::Information);
            keep = false;
        } else if (price_below_limit(typed, m_lines->item(row, CardCol)->data(kLimitRole).toDouble())) {
            platform::msgbox(u(kBelowLimit), {}, platform::Icon::Information);
            const std::optional<QString> code = platform::prompt().secretInput(u(kOverridePrompt), u(kOverrideTitle));
            // Cancelling the box is treated as having typed an empty code.
            keep = override_code_matches(code.value_or(QString()));
        }
        // Both setData and setText raise cellChanged on this cell; without the flag, putting the
        // old price back would start another check.
        m_writing = true;
        // Remembers the price that was let through. With a limit of 100, a 95 accepted by code is
        // not asked about again while it stands, but a change to 94 is.
        if (keep)
            price->setData(kAcceptedRole, typed);
        else
            price->setText(before);
        m_writing = false;
    }
    js();
}

// Sums the lines into the total row. It switches m_writing off at the end, so a caller that still
// has cells to fill quietly must set the flag again after this call.
void c_xs::js()
{
    // With m_counter at 1 there are no lines and the grid has no total row to write to.
    if (m_counter <= 1)
        return;
    QVector<std::pair<QString, QString>> lines;
    m_writing = true;
    for (int r = 1; r < m_counter; ++r) {
        lines.append({m_lines->textMatrix(r, QuantityCol), m_lines->textMatrix(r, PriceCol)});
        // A colour change raises cellChanged as well, which is why m_writing is already on here.
        for (int c : {QuantityCol, PriceCol})
            m_lines->item(r, c)->setForeground(Qt::red);
    }
    const NoteTotals t = note_totals(lines);
    // A sum that cannot be held is replaced by the text in both cells, so that no partial figure
    // is shown.
    if (t.tooBig) {
        m_lines->setTextMatrix(m_counter, QuantityCol, u(common::kTooBig));
        m_lines->setTextMatrix(m_counter, PriceCol, u(common::kTooBig));
    } else {
        m_lines->setNumberMatrix(m_counter, QuantityCol, t.quantity.toPlainText(), t.quantity.toDouble());
        // In the total row the price column holds the amount of the note, not a price.
        m_lines->setNumberMatrix(m_counter, PriceCol, t.amount.toPlainText(), t.amount.toDouble());
    }
    m_writing = false;
}

// Collects the window into one SalesNote for both saving and modifying. Nothing is checked here;
// texts are handed over as they stand in the boxes and cells.
SalesNote c_xs::readNote() const
{
    SalesNote n;
    n.header.customer = m_customer->text();
    n.header.customerCode = m_customerCode->text();
    n.header.category = m_combo[CategoryCombo]->currentText();
    n.header.payment = m_combo[PaymentCombo]->currentText();
    n.header.salesperson = m_combo[SalespersonCombo]->currentText();
    n.header.noteDate = m_noteDate->date();
    n.header.validDate = m_validDate->date();
    n.header.noInvoice = m_noInvoice->isChecked();
    for (int r = 1; r < m_counter; ++r) {
        NoteLine line;
        // The key column exists when a stored note is loaded. In a new note the grid ends before
        // it, and the bound keeps the loop from reading past the last column.
        for (int c = MarkCol; c <= std::min<int>(LineKeyCol, m_lines->cols() - 1); ++c)
            line.cell[c] = m_lines->textMatrix(r, c);
        n.lines.append(line);
    }
    for (int i = 0; i < m_pieceIds->count(); ++i)
        n.pieceIds << m_pieceIds->itemText(i);
    return n;
}

// Stores the note and makes the window ready for the next one. The message is shown before the
// window is cleared, so the user still sees the note it speaks of.
void c_xs::save()
{
    if (!shell::check_right(QString::fromLatin1(kRightNoteSave)))
        return;
    const db::Outcome r = save_sales_note(shell::app().mainConnection(), readNote());
    // Told only now, after the transaction has ended.
    show_outcome(r);
    if (!r.ok())
        return; // the note stays on screen, so it can be saved again
    clearLines();
    clr();
    m_pieces->clear();
    m_pieces->hide();
    // Reads the cards again with the same search, so that the list shows them as they stand after
    // the sale; this time it has no total row.
    showCards(false);
}

// Takes the line grid back to its heading. Setting one row drops the lines with their total, and
// setting kLineColumns drops the key column a loaded note had added.
void c_xs::clearLines()
{
    m_writing = true;
    m_lines->setRows(1);
    m_lines->setCols(kLineColumns);
    for (int c = MarkCol; c <= RemarkCol; ++c)
        m_lines->setTextMatrix(0, c, kLineHeadings.at(c));
    m_writing = false;
    // The next picked card becomes row 1.
    m_counter = 1;
    setLineWidths();
}

// Empties what belongs to one customer's note. Payment method, dates and the 不开票 box keep their
// values for the next note.
void c_xs::clr()
{
    m_customer->clear();
    // Needed on its own, because clearing the customer box from code does not emit textEdited.
    m_customerCode->clear();
    for (QComboBox *c : {m_combo[CategoryCombo], m_combo[SalespersonCombo]}) {
        c->setCurrentIndex(-1);
        // If the index is already -1, setting it again changes nothing, and a name typed by hand
        // would stay in the box.
        c->setEditText(QString());
    }
    m_pieceIds->clear();
}

} // namespace sales
