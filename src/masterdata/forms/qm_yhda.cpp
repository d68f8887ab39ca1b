/*
 * Shows counterparties in a report grid and switches it between list views, a search and an
 * opening-data view. showView and search both go through showList, while showOpeningData sets the
 * grid up differently; m_openingView records which of the two layouts is on screen, and rowClicked
 * depends on it. A clicked row puts its code in the read-only box that deleteCounterparty works
 * from. The shared currentDocKey tells the card whether it opens on a record or for a new one.
 */
#include "masterdata/forms/qm_yhda.h"

#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/rights.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>

namespace masterdata {

using namespace shell::kit;

namespace {

// Defined before kCounterparties, whose initialiser copies it; showList uses it again to restore
// the column that the opening-data view removes.
const output::ReportColumn kNameColumn{QStringLiteral("用户名称"), {}, 2000};

// The code in column 2 (or the opening date in the opening-data view) is
// the key the card, and a picker's opener, take.
const output::ReportSpec kCounterparties{
    .columns = {kNameColumn},
    .fixedTwips = 2,
    .rights = {.menu = u(kMenuCounterparties), .exportData = u(kRightCounterpartyExport)},
    .drillDown = {.form = QStringLiteral("qm_yhda_xg"),
                  .keyColumn = 2,
                  .question = u(kNameChangeQuestion),
                  .questionTitle = u(kListTitle)}};

} // namespace

qm_yhda::qm_yhda(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("qm_yhda"));
    setWindowTitle(QStringLiteral("用户资料"));
    resize(twips(0, 0, 11400, 7800).size());

    // toolbarClick compares the caption text, so a caption changed here has to be changed there
    // too.
    make_toolbar(this, QStringLiteral("Toolbar1"),
                 {{u("增加"), QStyle::SP_FileIcon},
                  {u("修改"), QStyle::SP_FileDialogDetailedView},
                  {u("删除"), QStyle::SP_TrashIcon},
                  {u("导出"), QStyle::SP_DialogSaveButton},
                  {u("退出"), QStyle::SP_DialogCloseButton}},
                 [this](const QString &text) { toolbarClick(text); })
        ->setGeometry(twips(0, 0, 11400, 750));

    QLabel *heading = make_label(this, QStringLiteral("客 户 档 案"), twips(120, 800, 3600, 600),
                                 QStringLiteral("Label2"));
    QFont f = heading->font();
    f.setPointSize(18);
    f.setBold(true);
    f.setUnderline(true);
    heading->setFont(f);
    heading->setStyleSheet(QStringLiteral("color: #006400"));

    const char *options[] = {"供应商", "用户", "全部"};
    for (int i = 0; i < 3; ++i) {
        m_option[i] = new QRadioButton(u(options[i]), this);
        m_option[i]->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        m_option[i]->setGeometry(twips(3900 + i * 1000, 1000, 960, 300));
        view_choice(m_option[i]);
        // The button's position becomes the enum value, so the order of the captions has to follow
        // CounterpartyView.
        const auto view = CounterpartyView(i);
        connect(m_option[i], &QRadioButton::clicked, this, [this, view] { showView(view); });
    }
    // setChecked does not raise clicked, so this loads nothing; the showView call at the end of
    // the constructor fills the grid.
    m_option[0]->setChecked(true);
    m_opening = make_check(this, QStringLiteral("Check1"), QStringLiteral("期初数据"), twips(6960, 1000, 1200, 300));
    view_choice(m_opening);
    connect(m_opening, &QCheckBox::clicked, this, &qm_yhda::showOpeningData);

    make_label(this, QStringLiteral("检索码"), twips(8220, 820, 700, 300));
    m_search = make_text(this, QStringLiteral("Text"), twips(8940, 820, 1200, 300));
    limit_typing(m_search, db::kSearchMaxLength);
    connect(m_search, &QLineEdit::returnPressed, this, &qm_yhda::search);
    m_kind = make_combo(this, QStringLiteral("Combo1"));
    m_kind->setAccessibleName(QStringLiteral("性质"));
    m_kind->setInsertPolicy(QComboBox::NoInsert);
    m_kind->addItems({u(kKindSupplier), u(kKindCustomer), u(kKindOwn)});
    // addItems has selected the first kind; the search is to start with none.
    m_kind->setCurrentIndex(-1);
    m_kind->setEditText(QString());
    limit_typing(m_kind->lineEdit(), db::kSearchMaxLength);
    m_kind->setGeometry(twips(10200, 820, 900, 300));
    make_label(this, QStringLiteral("编码"), twips(8220, 1180, 700, 300));
    m_code = make_text(this, QStringLiteral("Text1"), twips(8940, 1180, 2160, 300));
    m_code->setReadOnly(true);

    m_grid = new output::ReportGrid(this, kCounterparties);
    m_grid->move(twips(0, 1560, 0, 0).topLeft());
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { rowClicked(row); });
    connect(m_grid, &platform::FlexGrid::cellDoubleClicked, this, &qm_yhda::openForChange);

    showView(CounterpartyView::Suppliers);
}

void qm_yhda::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Integer division gives margins of 6 and 106 pixels, so a window of 760 by 520 leaves a grid
    // of 754 by 414; max stops a small window from giving a negative size. Qt holds back the
    // resize event of a hidden widget until it is shown, so m_grid exists by then although the
    // constructor calls resize before creating it.
    m_grid->resize(std::max(width() - 100 / 15, 0), std::max(height() - 1600 / 15, 0));
}

void qm_yhda::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_option[0]->setFocus();
}

void qm_yhda::showList(const std::function<db::QueryRows(db::Connection &)> &query)
{
    m_grid->spec().columns = {kNameColumn};
    m_grid->spec().whenEmpty = output::WhenEmpty::EmptyGrid;
    // The flag falls only when a list or an empty grid is on screen. If refresh returns false and
    // old opening rows remain, it stays true, and rowClicked goes on ignoring them.
    if (m_grid->refresh(query) || m_grid->isEmptyGrid())
        m_openingView = false;
}

void qm_yhda::showView(CounterpartyView view)
{
    showList([view](db::Connection &c) { return counterparty_list(c, view); });
}

void qm_yhda::search()
{
    showList([this](db::Connection &c) { return counterparty_search(c, m_search->text(), m_kind->currentText()); });
}

void qm_yhda::showOpeningData()
{
    // Without rows the grid keeps what it showed.
    m_grid->spec().columns.clear();
    m_grid->spec().whenEmpty = output::WhenEmpty::Keep;
    // True only for the first option; 用户 and 全部 both pass false to the query.
    const bool suppliers = m_option[0]->isChecked();
    if (m_grid->refresh([suppliers](db::Connection &c) { return counterparty_opening_data(c, suppliers); }))
        m_openingView = true;
}

void qm_yhda::rowClicked(int row)
{
    // A row of a list view names the counterparty that 删除 removes.
    if (m_grid->isEmptyGrid() || m_openingView || row < 1)
        return;
    m_code->setText(m_grid->textMatrix(row, 2).trimmed());
}

void qm_yhda::openForChange()
{
    m_grid->drillDown();
}

void qm_yhda::addCounterparty()
{
    if (!shell::check_right(u(kRightCounterpartyAdd)))
        return;
    // Set before the open call, because the card reads the key while it is being constructed.
    shell::app().currentDocKey = u(kAddModeKey);
    shell::FormRegistry::instance().open(QStringLiteral("qm_yhda_xg"), shell::OpenMode::Modal);
}

void qm_yhda::deleteCounterparty()
{
    if (!shell::check_right(u(kRightCounterpartyDelete)))
        return;
    if (m_code->text().isEmpty()) {
        platform::msgbox(u(kPickRowToDelete), u(kListTitle), platform::Icon::Information);
        return;
    }
    if (platform::msgbox(delete_question(m_code->text()), u(kListTitle), platform::Icon::Question,
                         platform::Buttons::YesNo)
        == platform::Answer::Yes) {
        if (show_outcome(delete_counterparty(shell::app().mainConnection(), m_code->text()))) {
            // The list returns to the suppliers, whatever view was shown; checking the option
            // raises no clicked signal, so the view is loaded by the next call.
            m_option[0]->setChecked(true);
            showView(CounterpartyView::Suppliers);
        }
    }
    // Emptied after a No or a failure as well, so each deletion needs a freshly clicked row.
    m_code->clear();
}

void qm_yhda::exportGrid()
{
    m_grid->exportGrid();
}

void qm_yhda::toolbarClick(const QString &text)
{
    if (text == QStringLiteral("增加"))
        addCounterparty();
    else if (text == QStringLiteral("修改")) {
        if (shell::check_right(u(kRightCounterpartyModify)))
            openForChange();
    } else if (text == QStringLiteral("删除"))
        deleteCounterparty();
    else if (text == QStringLiteral("导出"))
        exportGrid();
    else if (text == QStringLiteral("退出"))
        close();
}

} // namespace masterdata
