/*
 * Edits one counterparty card, either a new one or a stored one. The constructor builds the boxes,
 * then load fills the branch list and activate reads the shared currentDocKey to choose the mode:
 * add mode proposes a code through yhbh, otherwise showCard puts the stored card into the boxes.
 * card gathers the boxes again for addCounterparty and modifyCounterparty. The index numbers of
 * m_text tie this together, so showCard, card and the layout tables must agree on them.
 */
#include "masterdata/forms/qm_yhda_xg.h"

#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/lookups.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace masterdata {

using namespace shell::kit;

qm_yhda_xg::qm_yhda_xg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("qm_yhda_xg"));
    setWindowTitle(QStringLiteral("用户档案修改"));
    setFixedSize(twips(0, 0, 9000, 7200).size());

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setGeometry(twips(0, 0, 9000, 450));
    m_add = toolbar->addAction(QStringLiteral("增加"));
    m_modify = toolbar->addAction(QStringLiteral("修改"));
    QAction *quit = toolbar->addAction(QStringLiteral("退出"));
    connect(m_add, &QAction::triggered, this, &qm_yhda_xg::addCounterparty);
    connect(m_modify, &QAction::triggered, this, &qm_yhda_xg::modifyCounterparty);
    connect(quit, &QAction::triggered, this, &QDialog::reject);
    // The style's buttons may want more than the bar's designed height.
    toolbar->resize(toolbar->width(), std::max(toolbar->height(), toolbar->sizeHint().height()));

    // Identity in the first frame, the legal person and kind in the second,
    // everything else in two columns below.
    auto *identity = new QGroupBox(this);
    identity->setObjectName(QStringLiteral("Frame1"));
    identity->setGeometry(twips(120, 540, 5400, 2100));
    const struct {
        int index;
        const char *caption;
    } ids[] = {{0, "用户编码"}, {1, "用户名称"}, {2, "检索码"}, {3, "用户简称"}, {14, "电子信箱"}};
    // The row comes from i and the box from index, which differ for the last entry: 电子信箱 is in row
    // 4, at 180 + 4 * 380 = 1700, but is box 14.
    for (int i = 0; i < 5; ++i) {
        auto *label = make_label(identity, u(ids[i].caption), twips(120, 180 + i * 380, 1000, 330));
        m_text[ids[i].index] = make_text(identity, QStringLiteral("Text(%1)").arg(ids[i].index),
                                         twips(1140, 180 + i * 380, 4100, 330));
        name_by(label, m_text[ids[i].index]);
    }
    m_text[0]->setReadOnly(true);

    auto *kindFrame = new QGroupBox(this);
    kindFrame->setObjectName(QStringLiteral("Frame2"));
    kindFrame->setGeometry(twips(5640, 540, 3240, 2100));
    auto *personLabel = make_label(kindFrame, QStringLiteral("单位法人"), twips(120, 180, 900, 330));
    m_text[4] = make_text(kindFrame, QStringLiteral("Text(4)"), twips(1020, 180, 2100, 330));
    name_by(personLabel, m_text[4]);
    auto *kindLabel = make_label(kindFrame, QStringLiteral("性质"), twips(120, 600, 900, 330));
    m_kind = make_combo(kindFrame, QStringLiteral("Combo1"), twips(1020, 600, 2100, 330));
    name_by(kindLabel, m_kind);
    m_kind->setInsertPolicy(QComboBox::NoInsert);
    m_kind->addItems({u(kKindSupplier), u(kKindCustomer), u(kKindOwn)});
    m_kind->setCurrentIndex(-1);
    m_kind->setEditText(QString());

    const struct {
        int index;
        const char *caption;
        int col;
        int row;
    } others[] = {{5, "邮编", 0, 0},  {6, "地址", 1, 0},    {7, "开户银行", 0, 1}, {8, "帐号", 1, 1},
                  {9, "税号", 0, 2},  {10, "备注", 1, 2},   {11, "联系电话", 0, 3}};
    // The left column is wide enough for a bank's name of 20 characters.
    const int columnX[] = {120, 4960}, boxWidth[] = {3700, 2900};
    // 帐号, with column 1 and row 1, gets its label at x 4960, y 2760 + 420 = 3180, and its box at x
    // 5980, 2900 wide. In the left column a box ends at 1140 + 3700 = 4840, just short of the
    // right column at 4960.
    for (const auto &o : others) {
        const int x = columnX[o.col], y = 2760 + o.row * 420;
        auto *label = make_label(this, u(o.caption), twips(x, y, 1000, 330));
        m_text[o.index] =
            make_text(this, QStringLiteral("Text(%1)").arg(o.index), twips(x + 1020, y, boxWidth[o.col], 330));
        name_by(label, m_text[o.index]);
    }
    // Takes the free right-hand place of row 3, at 2760 + 3 * 420 = 4020; the pairs below go on
    // with the same step at 4440 and 4860.
    auto *branchLabel = make_label(this, QStringLiteral("负责分公司"), twips(4960, 4020, 1000, 330));
    m_branch = make_combo(this, QStringLiteral("Combo2"), twips(5980, 4020, 2900, 330));
    m_branch->setInsertPolicy(QComboBox::NoInsert);
    name_by(branchLabel, m_branch);
    auto *openingLabel = make_label(this, QStringLiteral("期初日期"), twips(120, 4440, 1000, 330));
    m_openingDate = make_date(this, QStringLiteral("DTPicker1"), twips(1140, 4440, 3300, 330));
    name_by(openingLabel, m_openingDate);
    auto *balanceLabel = make_label(this, QStringLiteral("期初余款"), twips(4960, 4440, 1000, 330));
    m_text[12] = make_text(this, QStringLiteral("Text(12)"), twips(5980, 4440, 2900, 330));
    name_by(balanceLabel, m_text[12]);
    QLabel *limit = make_label(this, QStringLiteral("应收限额"), twips(120, 4860, 1000, 330));
    limit->setStyleSheet(QStringLiteral("color: #800000"));
    m_text[13] = make_text(this, QStringLiteral("Text(13)"), twips(1140, 4860, 3300, 330));
    name_by(limit, m_text[13]);
    auto *dateLabel = make_label(this, QStringLiteral("日期"), twips(4960, 4860, 1000, 330));
    m_date2 = make_date(this, QStringLiteral("DTPicker2"), twips(5980, 4860, 2900, 330));
    name_by(dateLabel, m_date2);
    QLabel *hint = make_label(this, u(kKindHint), twips(120, 5400, 8760, 330), QStringLiteral("Label2"));
    hint->setStyleSheet(QStringLiteral("color: #800000"));

    // The boxes must exist by now, since activate clears the whole of m_text. load has to come
    // first: it writes the login's organisation into the branch box, and run after activate it
    // would overwrite the branch of a loaded card.
    load();
    activate();
    // The card opens in its boxes; its toolbar comes first only to Tab.
    m_text[0]->setFocus();
}

void qm_yhda_xg::load()
{
    m_branch->clear();
    guarded([this] { m_branch->addItems(shell::lookup::organisation_names(shell::app().mainConnection())); });
    // Set after addItems, which selects the first branch of an empty combo box. A new card keeps
    // this default; showCard replaces it for a stored one.
    m_branch->setEditText(shell::app().login.orgName.trimmed());
}

void qm_yhda_xg::activate()
{
    clr();
    // Kept in a member, so modifyCounterparty writes to the record that was opened even if the
    // shared key changes meanwhile.
    m_key = shell::app().currentDocKey;
    m_addMode = is_add_mode_key(m_key);
    m_add->setEnabled(m_addMode);
    m_modify->setEnabled(!m_addMode);
    if (m_addMode) {
        yhbh();
        return;
    }
    // When no counterparty is found for the key, the boxes stay empty and no message is given
    // here.
    guarded([this] {
        if (const auto c = load_counterparty(shell::app().mainConnection(), m_key))
            showCard(*c);
    });
}

// Empties the line edits only. Kind, branch and dates keep their values, so a card entered after a
// save starts with those of the one before.
void qm_yhda_xg::clr()
{
    for (QLineEdit *t : m_text)
        t->clear();
}

void qm_yhda_xg::yhbh()
{
    guarded([this] {
        // The code is sought for the login's organisation. Without a result the code box stays
        // blank and the user is warned that the codes are used up.
        const auto code = next_counterparty_code(shell::app().mainConnection(), shell::app().login.orgCode);
        if (code)
            m_text[0]->setText(*code);
        else
            platform::msgbox(u(kCodesExhausted), u(kCardTitle), platform::Icon::Warning);
    });
}

void qm_yhda_xg::showCard(const CounterpartyCard &c)
{
    m_text[0]->setText(c.code);
    m_text[1]->setText(c.name);
    m_text[2]->setText(c.searchCode);
    m_text[3]->setText(c.shortName);
    m_text[4]->setText(c.legalPerson);
    m_text[5]->setText(c.postcode);
    m_text[6]->setText(c.address);
    m_text[7]->setText(c.bank);
    m_text[8]->setText(c.account);
    m_text[9]->setText(c.taxNo);
    m_text[10]->setText(c.remark);
    m_text[11]->setText(c.phone);
    m_text[12]->setText(c.openingBalance);
    m_text[14]->setText(c.email);
    // The text is set, not looked up in the list, so a stored kind that the list lacks is still
    // shown, and card hands it back unchanged.
    m_kind->setEditText(c.kind);
    m_branch->setEditText(c.branch);
    if (c.openingDate.isValid())
        m_openingDate->setDate(c.openingDate);
}

CounterpartyCard qm_yhda_xg::card() const
{
    CounterpartyCard c;
    c.code = m_text[0]->text();
    c.name = m_text[1]->text();
    c.searchCode = m_text[2]->text();
    c.shortName = m_text[3]->text();
    c.legalPerson = m_text[4]->text();
    c.postcode = m_text[5]->text();
    c.address = m_text[6]->text();
    c.bank = m_text[7]->text();
    c.account = m_text[8]->text();
    c.taxNo = m_text[9]->text();
    c.remark = m_text[10]->text();
    c.phone = m_text[11]->text();
    c.openingBalance = m_text[12]->text();
    c.email = m_text[14]->text();
    c.kind = m_kind->currentText();
    c.branch = m_branch->currentText();
    c.openingDate = m_openingDate->date();
    return c;
}

void qm_yhda_xg::addCounterparty()
{
    if (!m_add->isEnabled() || !shell::check_right(u(kRightCounterpartyAdd)))
        return;
    const db::Outcome r = add_counterparty(shell::app().mainConnection(), card());
    show_outcome(r);
    if (r.ok()) {
        // Clearing has to come before the code is set at the end, or it would wipe the new code.
        // After a save r.value carries the next free code, and an empty one means none is left.
        // When the code was taken meanwhile nothing is cleared: the other boxes keep what was
        // typed and only the code changes.
        clr();
        if (r.value.toString().isEmpty())
            platform::msgbox(u(kCodesExhausted), u(kCardTitle), platform::Icon::Warning);
    }
    // After a save or a code taken meanwhile, the code box offers the next free code.
    if (r.ok() || r.text == u(kCodeTaken))
        m_text[0]->setText(r.value.toString());
}

void qm_yhda_xg::modifyCounterparty()
{
    if (!m_modify->isEnabled() || !shell::check_right(u(kRightCounterpartyModify)))
        return;
    show_outcome(modify_counterparty(shell::app().mainConnection(), m_key, card()));
}

} // namespace masterdata
