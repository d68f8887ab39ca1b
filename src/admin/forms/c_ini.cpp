/*
 * Shows one dialog with two separate jobs: emptying groups of tables in the current account set,
 * and importing chosen tables from a backup file. The constructor builds a check box for each
 * entry of kGroups and of import_options() and files them by control name in m_checks, which the
 * click handlers read back through check(). Initialising looks at the kGroups boxes, while
 * importing looks at the option boxes and the path in m_text. Both ask for their own right first,
 * then run under a wait window and hand the result to show_outcome.
 */
#include "admin/forms/c_ini.h"

#include "admin/backup.h"
#include "admin/backupimport.h"
#include "admin/initialisation.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/background.h"
#include "kit/waitwindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace admin {

namespace {

using shell::kit::u;

// Ties a check box to the group of tables it stands for. The check member is both the object name
// and the key in m_checks, so it has to be unique among all boxes of the dialog.
struct GroupBox {
    const char *check;
    const char *caption;
    InitGroup group;
};
// The order here is the order of the boxes in the top row and also the order in which ticked
// groups are passed to initialise().
constexpr GroupBox kGroups[] = {
    {"Check1", "业务数据", InitGroup::Business},
    {"Check2", "基本数据", InitGroup::Basic},
    {"Check22", "产品维护", InitGroup::Products},
    {"Check23", "银行维护", InitGroup::Banks},
};

// Business tables lie between the separators, master and opening tables below.
bool isBusinessOption(const char *check)
{
    // Drops the five letters of "Check" and reads the rest as a number: "Check12" gives 12 and
    // counts as business, "Check20" gives 20 and does not. A name without a number there gives 0
    // and lands with the masters.
    const int n = QByteArray(check).mid(5).toInt();
    return n >= 10 && n <= 18;
}

QFrame *separator(QWidget *parent, const QString &name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

c_ini::c_ini(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("c_ini"));
    shell::kit::make_fixed_dialog(this, u("系统初始化"));

    auto *frame = new QGroupBox(u("选项"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *groups = new QHBoxLayout;
    for (const GroupBox &g : kGroups) {
        m_checks.insert(QString::fromLatin1(g.check), shell::kit::make_check(frame, QString::fromLatin1(g.check), u(g.caption)));
        groups->addWidget(m_checks.value(QString::fromLatin1(g.check)));
    }
    groups->addStretch();

    auto *business = new QGridLayout;
    auto *masters = new QGridLayout;
    // Each grid has its own counter, so both fill without gaps even if the two kinds alternate in
    // import_options(). With three boxes to a row, the fifth business box has index 4 and goes to
    // row 1, column 1.
    int businessAt = 0, masterAt = 0;
    for (const ImportOption &o : import_options()) {
        const QString name = QString::fromLatin1(o.check);
        QCheckBox *box = shell::kit::make_check(frame, name, u(o.caption));
        // insert() replaces an existing entry of the same name. An option named like a kGroups box
        // or Check19 would leave the earlier box visible but out of reach of check().
        m_checks.insert(name, box);
        if (isBusinessOption(o.check)) {
            business->addWidget(box, businessAt / 3, businessAt % 3);
            ++businessAt;
        } else {
            masters->addWidget(box, masterAt / 3, masterAt % 3);
            ++masterAt;
        }
    }
    QCheckBox *all = shell::kit::make_check(frame, QStringLiteral("Check19"), u("全选"));
    all->setStyleSheet(QStringLiteral("color: #800000;"));
    m_checks.insert(QStringLiteral("Check19"), all);

    auto *label = shell::kit::make_label(frame, u("导入数据的备份数据源："), {}, QStringLiteral("Label1"));
    m_text = shell::kit::make_text(frame, QStringLiteral("Text"));
    m_text->setStyleSheet(QStringLiteral("background-color: #C0C0C0; color: #800000;"));
    auto *choose = shell::kit::make_button(frame, QStringLiteral("Command4"), QStringLiteral(".."));
    choose->setFixedWidth(32);
    auto *import = shell::kit::make_button(frame, QStringLiteral("Command2"), u("导入"));
    auto *exportButton = shell::kit::make_button(frame, QStringLiteral("Command1"), u("导出"));
    exportButton->setVisible(false);

    auto *source = new QHBoxLayout;
    source->addWidget(m_text, 1);
    source->addWidget(choose);
    auto *importRow = new QHBoxLayout;
    importRow->addWidget(all);
    importRow->addStretch();
    importRow->addWidget(exportButton);
    importRow->addWidget(import);

    auto *inside = new QVBoxLayout(frame);
    inside->addLayout(groups);
    inside->addWidget(separator(frame, QStringLiteral("Frame2")));
    inside->addLayout(business);
    inside->addWidget(separator(frame, QStringLiteral("Frame3")));
    inside->addLayout(masters);
    inside->addLayout(importRow);
    inside->addWidget(label);
    inside->addLayout(source);

    auto *run = shell::kit::make_button(this, QStringLiteral("Command(0)"), u("初始化"));
    auto *quit = shell::kit::make_button(this, QStringLiteral("Command(1)"), u("退出"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // Keeps the window at the size the layout asks for, so it follows the number of import options
    // without a size written here.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(run, &QPushButton::clicked, this, &c_ini::initialiseClicked);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    connect(import, &QPushButton::clicked, this, &c_ini::importClicked);
    connect(choose, &QPushButton::clicked, this, &c_ini::chooseBackupClicked);
    connect(exportButton, &QPushButton::clicked, this, &c_ini::exportClicked);
    // clicked is sent for the user's own click and not for setChecked(), so ticking boxes from
    // code does not start this handler.
    connect(all, &QCheckBox::clicked, this, &c_ini::selectAllClicked);

    m_text->setText(default_backup_file());
}

// Copies the state of Check19 to the import options. It walks import_options() and not kGroups,
// since the group boxes choose what is emptied. check() returns null for an unknown name; the
// names here are those the constructor put into m_checks.
void c_ini::selectAllClicked()
{
    const bool on = check(QStringLiteral("Check19"))->isChecked();
    for (const ImportOption &o : import_options())
        check(QString::fromLatin1(o.check))->setChecked(on);
}

void c_ini::initialiseClicked()
{
    if (!shell::check_right(u(kInitRight)))
        return;
    QList<InitGroup> ticked;
    for (const GroupBox &g : kGroups)
        if (check(QString::fromLatin1(g.check))->isChecked())
            ticked << g.group;
    // The question is asked when at least one group is ticked, with No as the default button.
    // Without a tick the empty list goes straight to initialise(), whose outcome is shown like any
    // other.
    if (!ticked.isEmpty()
        && platform::msgbox(u(kInitQuestion), u("系统提示！"), platform::Icon::Question, platform::Buttons::YesNoDefaultNo)
               != platform::Answer::Yes)
        return;
    // Starts as a failure, so a run that ends before assigning it is not shown as a success. The
    // inner block destroys the wait window before the outcome appears.
    db::Outcome outcome = db::Outcome::failed({}, {});
    {
        shell::load_ts wait;
        wait.setProgressVisible(false);
        wait.show();
        shell::kit::guarded([&] {
            outcome = shell::under_wait(wait, shell::app().mainConnection(),
                                        [&](db::Connection &c) { return initialise(c, ticked); });
        });
    }
    shell::kit::show_outcome(outcome);
}

void c_ini::chooseBackupClicked()
{
    platform::FileDialogRequest request;
    request.filter = QStringLiteral("vq data bak(*.obn)|*.obn");
    request.defaultName = m_text->text().trimmed();
    const QString file = platform::prompt().openFile(request);
    if (!file.isEmpty())
        m_text->setText(file.trimmed());
}

void c_ini::importClicked()
{
    if (!shell::check_right(u(kImportRight)))
        return;
    register_backup_source(m_text->text(), shell::app().osFamily);
    platform::msgbox(QStringLiteral("ok"), {}, platform::Icon::Information);
    // Holds the control names of the ticked options, which is how import_backup is told what to
    // bring in. The kGroups boxes have no part in it.
    QSet<QString> ticked;
    for (const ImportOption &o : import_options())
        if (check(QString::fromLatin1(o.check))->isChecked())
            ticked << QString::fromLatin1(o.check);

    // Path and ticks are taken from the widgets before the work starts, so the lambda uses plain
    // values and does not touch the dialog.
    const QString file = m_text->text();
    shell::kit::show_outcome(shell::wait_for_outcome([&](db::Connection &c, shell::WorkProgress &p) {
        // The count is passed on one lower: step 1 of 9 is reported as 0 of 9, and step 9 as 8 of
        // 9. The text that comes with each step is dropped.
        return import_backup(c, file, ticked, [&p](int done, int total, const QString &) { p.report(done - 1, total); });
    }));
}

// The target comes from counterparty_export_file(); the path in m_text is the import source and is
// not used here.
void c_ini::exportClicked()
{
    shell::kit::show_outcome(export_counterparties(shell::app().mainConnection(), counterparty_export_file()));
}

} // namespace admin
