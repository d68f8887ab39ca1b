/*
 * Shows the program's options: a minimum figure that can be edited and saved, the path of the
 * current account set, and a way to change to another. Choosing takes two steps that meet in
 * m_chosen: Command1_Click puts a file's path there, and Command2_Click opens it. A successful
 * switch closes the dialog and brings up the lock screen for a new login, while a failed one
 * leaves everything as it was. Saving the figure and opening the initial data form are independent
 * of this.
 */
#include "admin/forms/qm_option.h"

#include "db/error.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/forms/frmLogin.h"
#include "kit/navicons.h"
#include "platform/datasource.h"
#include "shell/options.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLineEdit *makeBox(const QString &name, bool readOnly, const QString &style, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(readOnly);
    box->setStyleSheet(style);
    // An account set's path longer than the box is read whole in its tooltip.
    shell::kit::tip_whole_text(box);
    return box;
}

// Auto-default is switched off so that Enter in a text box does not press a button of the dialog;
// press_on_enter deals with Enter for the button itself.
QPushButton *makeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    shell::kit::press_on_enter(button);
    return button;
}

} // namespace

qm_option::qm_option(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_option"));
    setWindowTitle(QStringLiteral("选项"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont songti(QStringLiteral("宋体"));
    songti.setPointSize(9);
    setFont(songti);

    const QString grey = QStringLiteral("QLineEdit { background: #e4e4e4; }");
    m_minimum = makeBox(QStringLiteral("Text2"), false, grey, this);
    // Both path boxes are read-only: this one shows the data source's location, and the next takes
    // its path from the file dialog, so no path is typed by hand.
    m_current = makeBox(QStringLiteral("Text1"), true, grey, this);
    m_chosen = makeBox(QStringLiteral("Text"), true, QStringLiteral("QLineEdit { background: #d8ecff; color: #c00000; }"),
                       this);
    QPushButton *save = makeButton(QStringLiteral("Command3"), QStringLiteral("保存"), this);
    QPushButton *browse = makeButton(QStringLiteral("Command1"), QStringLiteral(".."), this);
    browse->setFixedWidth(32);
    QPushButton *confirm = makeButton(QStringLiteral("Command2"), QStringLiteral("确认"), this);
    auto *picture = new PictureButton(QStringLiteral("Image1"), this);
    picture->setPixmap(nav_picture(NavSign::Chart, nav_colour(3), 32));
    picture->setToolTip(QStringLiteral("初始数据查询"));

    QLabel *motto = makeLabel(QStringLiteral("Label3"), QStringLiteral("我们挖掘价值，帮你管理你的业务！"), this);
    QFont mottoFont = songti;
    mottoFont.setPointSizeF(14.25);
    motto->setFont(mottoFont);
    motto->setStyleSheet(QStringLiteral("color: #800000;"));

    auto *grid = new QGridLayout;
    // Counts grid rows. The last widget placed in a row uses row++, which moves on afterwards: the
    // label and box of the minimum go to row 2, the save button also gets 2, and the next label
    // starts at 3. A widget added to a row must come before that last one.
    int row = 0;
    grid->addWidget(makeLabel(QStringLiteral("Label1"),
                              QStringLiteral("销售应收应该以实物出库为准。采购应付应该以商品入库为准。"), this),
                    row++, 0, 1, 4);
    grid->addWidget(makeLabel(QStringLiteral("Label2"), QStringLiteral("成本核算：采用先进先出的成本结算方式。"), this),
                    row++, 0, 1, 4);
    grid->addWidget(makeLabel(QStringLiteral("Label5"), QStringLiteral("销卡库存最低量："), this), row, 0);
    grid->addWidget(m_minimum, row, 1, 1, 2);
    grid->addWidget(save, row++, 3);
    grid->addWidget(makeLabel(QStringLiteral("Label7"), QStringLiteral("初始数据查询"), this), row, 0);
    grid->addWidget(picture, row++, 1, Qt::AlignLeft);
    grid->addWidget(makeLabel(QStringLiteral("Label6"), QStringLiteral("系统处理数据以年度为单位，比如2002-1-1！2002-12-31"),
                              this),
                    row++, 0, 1, 4);
    grid->addWidget(makeLabel(QStringLiteral("Label4(1)"), QStringLiteral("当前帐套："), this), row, 0);
    grid->addWidget(m_current, row++, 1, 1, 3);
    grid->addWidget(makeLabel(QStringLiteral("Label4(0)"), QStringLiteral("选择帐套："), this), row, 0);
    grid->addWidget(m_chosen, row, 1);
    grid->addWidget(browse, row, 2);
    grid->addWidget(confirm, row++, 3);
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(motto, 0, Qt::AlignCenter);
    setMinimumWidth(480);

    connect(browse, &QPushButton::clicked, this, &qm_option::Command1_Click);
    connect(confirm, &QPushButton::clicked, this, &qm_option::Command2_Click);
    connect(save, &QPushButton::clicked, this, &qm_option::Command3_Click);
    connect(picture, &PictureButton::clicked, this, &qm_option::Image1_Click);

    // Read once when the dialog opens. A switch needs no refresh here, because the dialog closes
    // after it.
    m_current->setText(platform::data_source_location(QStringLiteral("vq"), app().osFamily));
    m_minimum->setText(write_off_minimum_text());
}

// Puts the path into the box and opens nothing yet; the current account set stays in use until
// Command2_Click. An empty answer keeps the earlier choice.
void qm_option::Command1_Click()
{
    platform::FileDialogRequest request;
    request.filter = QStringLiteral("vq data (*.dat)|*.dat");
    const QString file = platform::prompt().openFile(request);
    if (!file.isEmpty())
        m_chosen->setText(file.trimmed());
}

// Does nothing while no file is chosen. The switch comes first, and the message, the closing and
// the lock screen follow only if it did not throw, so a file that fails to open does not log the
// user out.
void qm_option::Command2_Click()
{
    const QString file = m_chosen->text().trimmed();
    if (file.isEmpty())
        return;
    try {
        switch_account_set(file);
    } catch (const db::Error &e) {
        // The previous account set stays open; another file can be chosen.
        platform::msgbox(QStringLiteral("所选帐套无法打开，仍使用原帐套。\n") + e.text(), QStringLiteral("系统提示！"),
                         platform::Icon::Information);
        return;
    }
    platform::msgbox(QStringLiteral("新帐套已选择，请重新登录！！"), QStringLiteral("系统提示！"),
                     platform::Icon::Information);
    // The lock screen is given this dialog's parent, since the dialog itself is closed by then and
    // could not serve as a visible owner.
    QWidget *owner = parentWidget();
    close();
    frmLogin::showLockScreen(owner);
}

// Hands the text over as typed; save_write_off_minimum judges it and show_outcome reports the
// result. The dialog stays open.
void qm_option::Command3_Click()
{
    kit::show_outcome(save_write_off_minimum(m_minimum->text()));
}

// Opens the form by its registered name, so this code needs no header of it. Being modal, it has
// to be finished before work in this dialog can go on.
void qm_option::Image1_Click()
{
    FormRegistry::instance().open(QStringLiteral("qm_ini_dy"), OpenMode::Modal);
}

} // namespace shell
