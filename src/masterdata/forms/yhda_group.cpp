/*
 * Edits customer and supplier cards on four tabs, with the list of cards on a fifth. The window
 * starts ready to add, with a proposed code; clicking a row loads that card from the database and
 * switches to changing, and refresh() switches back. card() gathers the boxes into a Card for
 * saving and fill() does the reverse, so the two have to cover the same fields. Results of both
 * writes pass through tell(), which shows the message and decides whether the list is read again.
 */
#include "masterdata/forms/yhda_group.h"

#include "db/error.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masterdata {

using namespace shell::kit;

namespace {

const QString kTip = QStringLiteral("提示!");

// Label texts of Text(0) .. Text(11).
const char *const kTextLabels[] = {"用户名称", "用户编码", "用户检索码", "用户简称", "单位法人", "联系电话",
                                   "开户银行", "帐号",     "税号",       "信用等级", "负责分公司", "邮编"};
// Label texts of Combo(0) .. Combo(5); Combo(4) belongs to the hidden related-user group.
const char *const kComboLabels[] = {"省", "市", "单位分类", "行业特点", "关联用户", "性质"};

} // namespace

yhda_group::yhda_group(QWidget *parent) : QDialog(parent), m_export(QString::fromLatin1(kRightCardExport))
{
    make_fixed_dialog(this, QStringLiteral("用户档案"));
    m_export.emptyTest = false;

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    QWidget *pages[4];
    QGridLayout *grids[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(m_tabs);
        grids[i] = new QGridLayout(pages[i]);
    }
    // The boxes are created on the dialog, and adding them to a page's layout later moves them
    // onto that page. Their index ties them to kTextLabels, card() and fill().
    for (int i = 0; i < 12; ++i)
        m_text[i] = make_text(this, QStringLiteral("Text(%1)").arg(i));
    // The code is not typed: yhbh() proposes it for a new card and fill() shows that of a loaded
    // one.
    m_text[1]->setEnabled(false);
    m_address = make_memo(this, QStringLiteral("Text(12)"));
    for (int i = 0; i < 6; ++i) {
        m_combo[i] = make_combo(this, QStringLiteral("Combo(%1)").arg(i));
    }
    m_combo[0]->addItems(kCardProvinces);
    m_combo[1]->addItems(kCardCities);
    m_combo[2]->addItems(kCardCategories);
    m_combo[3]->addItems(kCardIndustries);
    m_combo[5]->addItems(kCardKinds);
    // Adding items to an empty combo box selects the first, so these four are set back to no
    // choice. The kind in box 5 deliberately starts with its first item, so a new card has one
    // from the start.
    for (int i : {0, 1, 2, 3})
        m_combo[i]->setCurrentIndex(-1);
    m_combo[5]->setCurrentIndex(0);

    auto textField = [&](QGridLayout *g, int i) {
        add_field(g, make_label(this, QString::fromUtf8(kTextLabels[i]), {}, QStringLiteral("Label(%1)").arg(i)),
                  m_text[i]);
    };
    auto comboField = [&](QGridLayout *g, int i) {
        add_field(g, make_label(this, QString::fromUtf8(kComboLabels[i])), m_combo[i]);
    };

    // Tab Ⅰ: the rules of use, the identity boxes and the kind.
    QLabel *rule1 = make_label(
        this,
        QStringLiteral("用户档案维护公司的供应商、用户；如果同一个用户也是供应商，应该分别建供应商名称和用户名称；"
                       "性质分别是上和外。  上－－－供应商，外－－－用户。但两者的用户名称必须相同，只是性质有别。"),
        {}, QStringLiteral("Label1"));
    QLabel *rule2 = make_label(
        this,
        QStringLiteral(
            "用户使用之后，不要修改它的名称；如果用户修改名称可以新建用户资料，把老用户的余款做在新用户的初始资金中。"),
        {}, QStringLiteral("Label2"));
    for (QLabel *l : {rule1, rule2}) {
        l->setWordWrap(true);
        grids[0]->addWidget(l, grids[0]->rowCount(), 0, 1, 3);
    }
    QPushButton *find = make_button(this, QStringLiteral("Command1"), QStringLiteral("..."));
    // textField() has just added a row for the search code, so rowCount() - 1 is that row and the
    // button lands beside its box.
    for (int i = 0; i <= 4; ++i) {
        textField(grids[0], i);
        if (i == 2) // beside 用户检索码, which it searches by
            grids[0]->addWidget(find, grids[0]->rowCount() - 1, 2);
    }
    comboField(grids[0], 5);
    // This group stays hidden, and neither card() nor fill() touches its boxes.
    auto *related = new QGroupBox(QStringLiteral("关联用户"), this);
    auto *relatedLayout = new QHBoxLayout(related);
    relatedLayout->addWidget(m_combo[4]);
    QLineEdit *text1 = make_text(related, QStringLiteral("Text1"));
    QLineEdit *text2 = make_text(related, QStringLiteral("Text2"));
    relatedLayout->addWidget(text1);
    relatedLayout->addWidget(text2);
    related->setVisible(false);
    grids[0]->addWidget(related, grids[0]->rowCount(), 0, 1, 3);
    for (int i = 5; i <= 9; ++i)
        textField(grids[1], i);
    textField(grids[2], 10);
    textField(grids[2], 11);
    for (int i = 0; i <= 2; ++i)
        comboField(grids[2], i);
    comboField(grids[3], 3);
    add_field(grids[3], make_label(this, QStringLiteral("地址"), {}, QStringLiteral("Label(12)")), m_address);
    const char *tabNames[] = {"用户资料Ⅰ", "用户资料Ⅱ", "用户资料Ⅲ", "用户资料Ⅳ"};
    for (int i = 0; i < 4; ++i) {
        // Gives the spare height to an empty row below the last field, which keeps the fields
        // together at the top of each page.
        grids[i]->setRowStretch(grids[i]->rowCount(), 1);
        m_tabs->addTab(pages[i], QString::fromUtf8(tabNames[i]));
    }
    m_grid = list_grid(m_tabs, QStringLiteral("M"), {}, Select::Rows);
    m_tabs->addTab(m_grid, QStringLiteral("显示"));

    m_save = make_button(this, QStringLiteral("Command(0)"), QStringLiteral("保存"));
    m_modify = make_button(this, QStringLiteral("Command(1)"), QStringLiteral("修改"));
    QPushButton *refreshButton = make_button(this, QStringLiteral("Command(2)"), QStringLiteral("刷新"));
    QPushButton *exportButton = make_button(this, QStringLiteral("Command(3)"), QStringLiteral("导出"));
    QPushButton *quit = make_button(this, QStringLiteral("Command(4)"), QStringLiteral("退出"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_save, m_modify, refreshButton, exportButton, quit})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    resize(596, 372);

    connect(find, &QPushButton::clicked, this, &yhda_group::search);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });
    // The first click of a double click has already loaded the card through pickRow(), so only the
    // change to the first tab is left to do.
    connect(m_grid, &platform::FlexGrid::cellDoubleClicked, this, [this] { m_tabs->setCurrentIndex(0); });
    connect(m_save, &QPushButton::clicked, this, &yhda_group::saveCard);
    connect(m_modify, &QPushButton::clicked, this, &yhda_group::modifyCard);
    connect(refreshButton, &QPushButton::clicked, this, &yhda_group::refresh);
    connect(exportButton, &QPushButton::clicked, this, &yhda_group::exportList);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);

    // A failed read shows its message and the constructor goes on, so the window still opens with
    // an empty list or without a code.
    List();
    yhbh();
    m_modify->setEnabled(false);
}

// Styling follows each bind because x_view() works on the cells and columns the grid holds at that
// moment.
void yhda_group::showList(const CardList &list)
{
    m_grid->bindRows(list.headings, list.rows);
    x_view();
}

void yhda_group::List()
{
    try {
        showList(list_cards(shell::app().mainConnection()));
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
    }
}

// The hits replace the whole list in the grid. The full list returns when List() next runs, for
// instance after a successful save.
void yhda_group::search()
{
    try {
        showList(search_cards(shell::app().mainConnection(), m_text[2]->text()));
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
    }
}

void yhda_group::x_view()
{
    // At 10 twips, 10/1440 inch, column 0 is practically hidden. The loop also stops at cols(), so
    // a result with fewer than four columns is accepted.
    const int widths[] = {10, 2000, 1220, 1220};
    for (int c = 0; c < 4 && c < m_grid->cols(); ++c)
        m_grid->setColWidthTwips(c, widths[c]);
    for (int c = 0; c < m_grid->cols(); ++c) {
        if (platform::FlexItem *it = m_grid->item(0, c)) {
            it->setBackground(QColor(0xC0, 0xC0, 0xC0));
            it->setTextAlignment(Qt::AlignCenter);
        }
    }
    // Sets off column 1 in bold on grey below the heading. The test of cols() skips the loop when
    // that column does not exist.
    for (int r = 1; r < m_grid->rows() && m_grid->cols() > 1; ++r) {
        if (platform::FlexItem *it = m_grid->item(r, 1)) {
            it->setBackground(QColor(0xE0, 0xE0, 0xE0));
            QFont f = it->font();
            f.setBold(true);
            it->setFont(f);
        }
    }
}

void yhda_group::yhbh()
{
    try {
        m_text[1]->setText(propose_card_code(shell::app().mainConnection()));
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
    }
}

// Empties the code box too, so a caller that wants a proposed code must call yhbh() afterwards.
// The combo boxes lose their text but keep their items to choose from.
void yhda_group::clr()
{
    for (QLineEdit *t : m_text)
        t->clear();
    m_address->clear();
    for (QComboBox *c : m_combo)
        c->setEditText(QString());
}

void yhda_group::pickRow(int row)
{
    // The code is read from column 2, so at least three columns are needed. Row 0 passes this test
    // and is turned away below, where its cell holds the heading text instead of a code.
    if (row < 0 || m_grid->cols() < 3)
        return;
    const QString code = m_grid->textMatrix(row, 2);
    if (code == QString::fromUtf8(kCardCodeHeading))
        return;
    // An empty result without an error means no card has this code now, and the user is asked to
    // choose again. In both failing cases the boxes and buttons keep their state.
    std::optional<Card> c;
    try {
        c = load_card(shell::app().mainConnection(), code);
    } catch (const db::Error &e) {
        tell_failure(e.text(), kSystemPrompt);
        return;
    }
    if (!c) {
        platform::msgbox(QString::fromUtf8(kCardReselect), kTip);
        return;
    }
    fill(*c);
    // Saving is off while a loaded card is shown, so it can be changed but not stored a second
    // time as new.
    m_save->setEnabled(false);
    m_modify->setEnabled(true);
}

void yhda_group::refresh()
{
    // Clearing must come first, since clr() would otherwise wipe the code that yhbh() has just
    // proposed.
    clr();
    yhbh();
    m_save->setEnabled(true);
    m_modify->setEnabled(false);
}

Card yhda_group::card() const
{
    // The values go in by position and have to follow the member order of Card, not the box
    // numbers. The kind from combo box 5 is sixth, so the phone in text box 5 is the seventh
    // value.
    return {m_text[0]->text(),  m_text[1]->text(),  m_text[2]->text(),      m_text[3]->text(),
            m_text[4]->text(),  m_combo[5]->currentText(), m_text[5]->text(), m_text[6]->text(),
            m_text[7]->text(),  m_text[8]->text(),  m_text[9]->text(),      m_text[10]->text(),
            m_text[11]->text(), m_combo[0]->currentText(), m_combo[1]->currentText(), m_combo[2]->currentText(),
            m_combo[3]->currentText(), m_address->toPlainText()};
}

void yhda_group::fill(const Card &c)
{
    // Listed in the order of the text boxes, so entry i belongs to m_text[i]: the phone is entry 5
    // and goes into box 5. The kind is missing here because it belongs to a combo box.
    const QString *texts[] = {&c.name, &c.code,   &c.searchCode, &c.shortName, &c.legalPerson, &c.phone,
                              &c.bank, &c.account, &c.taxNo,     &c.credit,    &c.branch,      &c.postcode};
    for (int i = 0; i < 12; ++i)
        m_text[i]->setText(*texts[i]);
    m_combo[0]->setEditText(c.province);
    m_combo[1]->setEditText(c.city);
    m_combo[2]->setEditText(c.category);
    m_combo[3]->setEditText(c.industry);
    m_combo[5]->setEditText(c.kind);
    m_address->setPlainText(c.address);
}

void yhda_group::saveCard()
{
    if (!shell::check_right(QString::fromLatin1(kRightCardSave)))
        return;
    // After success the boxes are empty and have no code, and saving stays off until refresh()
    // proposes the next one. After a refusal or failure the entries remain for another try.
    if (tell(save_new_card(shell::app().mainConnection(), card()))) {
        m_save->setEnabled(false);
        clr();
    }
}

void yhda_group::modifyCard()
{
    if (shell::check_right(QString::fromLatin1(kRightCardModify)))
        tell(modify_card(shell::app().mainConnection(), card()));
}

// A refusal with a text leaves the list alone, while a refusal without one reads it again, as a
// success does. The return value is true for success only, whether or not the list was read.
bool yhda_group::tell(const db::Outcome &r)
{
    show_outcome(r);
    // The list is read again unless the boxes were refused or the write failed.
    const bool missing = r.kind == db::Outcome::Kind::Refused && !r.text.isEmpty();
    if (r.kind != db::Outcome::Kind::Failed && !missing)
        List();
    return r.ok();
}

void yhda_group::exportList()
{
    // Exports the grid as it stands, so after search() only the hits are written.
    m_export.run(this, *m_grid);
}

} // namespace masterdata
