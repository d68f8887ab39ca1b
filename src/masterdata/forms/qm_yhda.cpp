#include "masterdata/forms/qm_yhda.h"

#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/forms/formkit.h"
#include "shell/forms/formregistry.h"
#include "shell/rights.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>

namespace masterdata {

using namespace shell::kit;

namespace {

constexpr int kToolbarTwips = 450;

} // namespace

qm_yhda::qm_yhda(QWidget *parent) : QWidget(parent, Qt::Window), m_export(u(kRightCounterpartyExport))
{
    setObjectName(QStringLiteral("qm_yhda"));
    setWindowTitle(QStringLiteral("用户资料"));
    resize(twips(0, 0, 11400, 7800).size());

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const struct {
        const char *text;
        QStyle::StandardPixmap icon;
    } tools[] = {{"增加", QStyle::SP_FileIcon},
                 {"修改", QStyle::SP_FileDialogDetailedView},
                 {"删除", QStyle::SP_TrashIcon},
                 {"导出", QStyle::SP_DialogSaveButton},
                 {"退出", QStyle::SP_DialogCloseButton}};
    for (const auto &t : tools) {
        QAction *a = toolbar->addAction(style()->standardIcon(t.icon), u(t.text));
        const QString text = u(t.text);
        connect(a, &QAction::triggered, this, [this, text] { toolbarClick(text); });
    }
    toolbar->setGeometry(twips(0, 0, 11400, kToolbarTwips + 300));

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
        const auto view = CounterpartyView(i);
        connect(m_option[i], &QRadioButton::clicked, this, [this, view] { showView(view); });
    }
    m_option[0]->setChecked(true);
    m_opening = make_check(this, QStringLiteral("Check1"), QStringLiteral("期初数据"), twips(6960, 1000, 1200, 300));
    connect(m_opening, &QCheckBox::clicked, this, &qm_yhda::showOpeningData);

    make_label(this, QStringLiteral("检索码"), twips(8220, 820, 700, 300));
    m_search = make_text(this, QStringLiteral("Text"), twips(8940, 820, 1200, 300));
    m_search->installEventFilter(this);
    m_kind = make_combo(this, QStringLiteral("Combo1"));
    m_kind->setInsertPolicy(QComboBox::NoInsert);
    m_kind->addItems({u(kKindSupplier), u(kKindCustomer), u(kKindOwn)});
    m_kind->setCurrentIndex(-1);
    m_kind->setEditText(QString());
    m_kind->setGeometry(twips(10200, 820, 900, 300));
    make_label(this, QStringLiteral("编码"), twips(8220, 1180, 700, 300));
    m_code = make_text(this, QStringLiteral("Text1"), twips(8940, 1180, 2160, 300));
    m_code->setReadOnly(true);

    m_grid = list_grid(this, QStringLiteral("M"));
    m_grid->move(twips(0, 1560, 0, 0).topLeft());
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { rowClicked(row); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { openForChange(); });

    showView(CounterpartyView::Suppliers);
}

void qm_yhda::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_grid->resize(std::max(width() - 100 / 15, 0), std::max(height() - 1600 / 15, 0));
}

void qm_yhda::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_option[0]->setFocus();
}

bool qm_yhda::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            search();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void qm_yhda::showList(const ListRows &rows)
{
    show_rows(*m_grid, rows);
    m_openingView = false;
    if (!is_empty_grid(*m_grid)) {
        m_grid->setColWidthTwips(0, 2);
        m_grid->setColWidthTwips(1, 2000);
    }
}

void qm_yhda::showView(CounterpartyView view)
{
    guarded([&] { showList(counterparty_list(shell::app().mainConnection(), view)); });
}

void qm_yhda::search()
{
    guarded(
        [&] { showList(counterparty_search(shell::app().mainConnection(), m_search->text(), m_kind->currentText())); });
}

void qm_yhda::showOpeningData()
{
    guarded([&] {
        const ListRows rows = counterparty_opening_data(shell::app().mainConnection(), m_option[0]->isChecked());
        // Without rows the grid keeps what it showed.
        if (rows.empty())
            return;
        m_grid->bindRows(rows.columns, rows.rows);
        m_grid->setColWidthTwips(0, 2);
        m_openingView = true;
    });
}

void qm_yhda::rowClicked(int row)
{
    // A row of a list view names the counterparty that 删除 removes.
    if (is_empty_grid(*m_grid) || m_openingView || row < 1)
        return;
    m_code->setText(m_grid->textMatrix(row, 2).trimmed());
}

void qm_yhda::openForChange()
{
    const int row = m_grid->currentRow();
    const int col = m_grid->currentColumn();
    if (is_empty_grid(*m_grid) || row < 1)
        return;
    if (platform::msgbox(u(kNameChangeQuestion) + m_grid->textMatrix(row, std::max(col, 0)).trimmed(),
                         u(kListTitle), platform::Icon::Question, platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    shell::app().currentDocKey = m_grid->textMatrix(row, 2).trimmed();
    shell::FormRegistry::instance().open(QStringLiteral("qm_yhda_xg"), shell::OpenMode::Modal);
}

void qm_yhda::addCounterparty()
{
    if (!shell::check_right(u(kRightCounterpartyAdd)))
        return;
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
            m_option[0]->setChecked(true);
            showView(CounterpartyView::Suppliers);
        }
    }
    m_code->clear();
}

void qm_yhda::exportGrid()
{
    guarded([this] { m_export.run(this, *m_grid); });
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
