/*
 * Two dialogs over the opening figures: one enters and changes the year-start figures of products,
 * the other shows one of five opening-balance lists. In the entry dialog, clicking a grid row
 * rereads that record into the boxes and puts its serial number in a hidden field; a change needs
 * that number, while a plain save never passes it. Both paths collect the boxes through the same
 * function, then show the outcome, and clear the form and reload the grid only once that reports
 * success. The balance dialog starts without a query and gets one from whichever option is
 * clicked.
 */
#include "statements/forms/frm_inidata.h"

#include "statements/texts.h"
#include "statements/views.h"
#include "statements/yearstart.h"

#include "common/dates.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/pickfield.h"
#include "shell/lookups.h"

#include <QComboBox>
#include <QLabel>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace statements {

using namespace shell::kit;

Frm_inidata::Frm_inidata(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_inidata"));
    setWindowTitle(u("年，期初数输入(进销存报表年初数据)") + QString(7, QLatin1Char(' ')));
    auto *frame = new QGroupBox(u("年、期初数据"), this);
    auto *form = new QGridLayout(frame);
    // The position in this list is the box's index everywhere: fields(), pick(), clr() and the
    // pickers address m_box by number, so a label added in the middle shifts them all.
    const char *labels[] = {"物资代码:", "物资名称:", "规格:", "材质:", "等级:", "年初数:", "颜色:", "报表日期:",
                            "累计进货数:", "累计销售数：", "供货单位："};
    // Two label-and-box pairs per row: box 7 lands in row 3, columns 2 and 3. Box 10 takes the
    // left half of row 5, which leaves columns 2 and 3 there for the branch.
    for (int i = 0; i < 11; ++i) {
        m_box[i] = make_text(frame, QStringLiteral("entrybox(%1)").arg(i));
        auto *label = make_label(frame, u(labels[i]));
        name_by(label, m_box[i]);
        form->addWidget(label, i / 2, (i % 2) * 2);
        form->addWidget(m_box[i], i / 2, (i % 2) * 2 + 1);
    }
    keep_room_for(m_box[10], Holds::Name); // 供货单位
    m_branch = make_combo(frame, QStringLiteral("CmbFgs"));
    m_branch->setEditable(true);
    auto *branchLabel = make_label(frame, u("分公司:"));
    name_by(branchLabel, m_branch);
    form->addWidget(branchLabel, 5, 2);
    form->addWidget(m_branch, 5, 3);
    // Holds the serial number of the picked record, out of sight; empty means that no record is
    // chosen for change().
    m_key = make_text(this, QStringLiteral("Text1"));
    m_key->setVisible(false);
    // Read once, so the grid's query and the default report date keep to the same day for as long
    // as the dialog is open.
    const QDate today = common::today();
    m_grid = new output::ReportGrid(
        this, {.query = [today](db::Connection &c) { return year_start_rows(c, today); },
               .columns = {{u("库存数"), {}, 2}},
               .fixedTwips = 2,
               .whenEmpty = output::WhenEmpty::Keep});
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pick(row); });

    // Enter in the code finds the one product of that code; in the name and
    // the supplier it drops their lists.
    connect(m_box[0], &QLineEdit::returnPressed, this, [this] {
        guarded([&] {
            // An unknown code gives an empty name, and the name already typed then stays.
            const QString name = product_name_for_code(shell::app().mainConnection(), m_box[0]->text());
            if (!name.isEmpty())
                m_box[1]->setText(name);
        });
    });
    auto *products = new PickField(m_box[1], QStringLiteral("List1"),
                                   {[](db::Connection &c, const QString &typed) {
                                        return shell::lookup::entries(shell::lookup::products(c, typed.trimmed(), shell::lookup::Match::Anywhere));
                                    }, true, {}});
    connect(products, &PickField::picked, this, [this](const QString &entry) {
        const int dot = entry.lastIndexOf(QLatin1Char('.'));
        const int codeLength = shell::app().productCodeLength;
        // With a fixed code length the entry is cut from its end: for length 4, "AB.0012" gives
        // name "AB" and code "0012", and a dot inside the code does no harm. Without one, the last
        // dot separates the two, so a name may contain dots but a code may not.
        m_box[1]->setText(codeLength > 0 ? entry.left(entry.size() - codeLength - 1) : entry.left(dot));
        m_box[0]->setText(codeLength > 0 ? entry.right(codeLength) : entry.mid(dot + 1));
    });
    auto *suppliers = new PickField(m_box[10], QStringLiteral("List"),
                                    {[](db::Connection &c, const QString &typed) {
                                         return shell::lookup::entries(shell::lookup::counterparties(
                                             c, typed.trimmed(), QStringLiteral("上"), shell::lookup::Match::Anywhere));
                                     }, true, {}});
    connect(suppliers, &PickField::picked, this, [this](const QString &entry) {
        // Drops the last 11 characters, then keeps at most four of the rest: an entry of 20
        // characters leaves 9, of which the first 4 go into the box.
        m_box[10]->setText(entry.left(entry.size() - 11).left(4));
    });

    struct Button {
        const char *name, *caption;
        std::function<void()> click;
    };
    auto *buttons = new QHBoxLayout;
    QList<QWidget *> order(std::begin(m_box), std::end(m_box));
    order << m_branch;
    for (const Button &b : {Button{"CmdOk", "保存", [this] { save(); }}, Button{"Command1", "修改", [this] { change(); }},
                            Button{"CmdDel", "删除", [] { shell::check_right(u(kRightYearStartDelete)); }},
                            Button{"CmdPrint", "打印", [] { shell::check_right(u(kRightYearStartPrint)); }},
                            Button{"CmdReset", "清屏", [this] { clr(); }}, Button{"CmdExit", "退出", [this] { close(); }}}) {
        QPushButton *button = make_button(this, QString::fromLatin1(b.name), u(b.caption));
        // connect keeps its own copy of the click function, which is needed because the list of
        // buttons is gone after the loop.
        connect(button, &QPushButton::clicked, this, b.click);
        buttons->addWidget(button);
        order << button;
    }
    // The year's figures row by row, the buttons under them, the rows entered.
    set_tab_order(order << m_grid);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);

    guarded([&] { m_branch->addItems(shell::lookup::organisation_names(shell::app().mainConnection())); });
    form_ini();
    // The last day of the previous year: opened in March 2024, the box shows 2023-12-31.
    m_box[7]->setText(QStringLiteral("%1-12-31").arg(today.year() - 1));
    m_box[8]->setText(QStringLiteral("0"));
    m_box[9]->setText(QStringLiteral("0"));
}

// The values are matched by position, so their order must follow the members of YearStartFields;
// pick() is the reverse and must change with it.
YearStartFields Frm_inidata::fields() const
{
    return {m_box[0]->text(), m_box[1]->text(), m_box[2]->text(), m_box[3]->text(), m_box[4]->text(), m_box[5]->text(),
            m_box[6]->text(), m_box[7]->text(), m_box[8]->text(), m_box[9]->text(), m_box[10]->text(),
            m_branch->currentText()};
}

void Frm_inidata::form_ini()
{
    m_grid->refresh();
}

void Frm_inidata::save()
{
    if (!shell::check_right(u(kRightYearStartSave)))
        return;
    db::Outcome outcome;
    // When the save throws or its outcome is not accepted, the boxes keep what was typed so that
    // it can be corrected.
    if (guarded([&] { outcome = save_year_start(shell::app().mainConnection(), fields()); }) && show_outcome(outcome)) {
        clr();
        form_ini();
    }
}

void Frm_inidata::change()
{
    if (!shell::check_right(u(kRightYearStartSave)))
        return;
    bool number = false;
    // An empty or non-numeric key leaves `number` false; the database is then not touched and the
    // prepared not-found outcome is shown instead.
    const qint64 serial = m_key->text().trimmed().toLongLong(&number);
    db::Outcome outcome = db::Outcome::notFound(u(kChangeMissing), u(kTitlePrompt));
    if (number && !guarded([&] { outcome = save_year_start(shell::app().mainConnection(), fields(), serial); }))
        return;
    if (show_outcome(outcome)) {
        clr();
        form_ini();
    }
}

void Frm_inidata::pick(int row)
{
    if (!m_grid->isDataRow(row))
        return;
    // The column is found by its caption, so this text must match the heading that the grid's
    // query produces.
    const qint64 serial = m_grid->valueMatrix(row, m_grid->columnOf(u("流水号"))).toLongLong();
    std::optional<YearStartFields> f;
    if (!guarded([&] { f = year_start_row(shell::app().mainConnection(), serial); }) || !f)
        return;
    // Set only after the record was read, together with the boxes, so a failed or empty read
    // leaves the earlier key and its fields in step.
    m_key->setText(QString::number(serial));
    const QString values[] = {f->code,  f->name, f->spec,     f->grade,    f->klass,   f->opening,
                              f->colour, f->date, f->received, f->sold,     f->supplier};
    for (int i = 0; i < 11; ++i)
        m_box[i]->setText(values[i]);
    m_branch->setCurrentText(f->branch);
}

// The date, both cumulative amounts and the branch stay for the next entry, with whatever they
// held last, not their starting values. Clearing the key means that another change needs a new
// pick.
void Frm_inidata::clr()
{
    for (int i : {0, 1, 2, 3, 4, 5, 6, 10})
        m_box[i]->clear();
    m_key->clear();
}

qm_ini_dy::qm_ini_dy(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_ini_dy"));
    setWindowTitle(u("期初余额打印"));
    m_grid = new output::ReportGrid(this, {.columns = {},
                                           .fixedTwips = 2,
                                           .rights = {.exportData = u(kRightOpeningExport)}});
    m_grid->setColWidthTwips(1, 2000);
    auto *layout = new QVBoxLayout(this);
    QToolBar *bar = make_toolbar(this, QStringLiteral("Toolbar1"), {{u("导出"), QStyle::SP_DialogSaveButton}},
                                 [this](const QString &caption) {
                                     if (caption == u("导出"))
                                         m_grid->exportGrid();
                                 });
    layout->addWidget(bar);
    const char *captions[] = {"业务期初资金余额", "未开发票期初余额(供应商)", "应收期初余额", "应付期初余额",
                              "未开发票期初余额(客户)"};
    auto *options = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto *option = new QRadioButton(u(captions[i]), this);
        option->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        view_choice(option);
        // The option's index is cast straight to Opening, so the captions must stand in the order
        // of that enum's values; each click replaces the list shown with the result of its own
        // query.
        connect(option, &QRadioButton::clicked, this, [this, i] {
            m_grid->refresh([i](db::Connection &c) { return opening_balances(c, static_cast<Opening>(i)); });
        });
        options->addWidget(option);
    }
    layout->addLayout(options);
    layout->addWidget(m_grid, 1);
    resize(twips(0, 0, 9135, 5040).size());
}

} // namespace statements
