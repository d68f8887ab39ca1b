/*
 * The window that backs up the open account set and restores a backup into a file named by today's
 * date. The constructor builds the fields and fills in the proposed paths. The backup and restore
 * buttons test the user's right first, then the typed path, and only then run the copy from
 * admin/backup.h under a CopyWait; the result is shown once that wait window is gone. Both copies
 * work through the program's main connection, which closeEvent opens again if it finds it closed.
 */
#include "admin/forms/b_backup.h"

#include "admin/backup.h"
#include "common/dates.h"
#include "db/error.h"
#include "platform/datasource.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/navicons.h"
#include "shell/rights.h"
#include "shell/startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace admin {

namespace {

using shell::kit::u;

// Used by both file dialogs, so a backup saved under the proposed ending is listed again when
// choosing one to restore.
const QString kFilter = QStringLiteral("vq data bak(*.obn)|*.obn");

} // namespace

CopyWait::CopyWait(const QString &name, const QString &text, QWidget *parent)
    : WaitWindow(name, text, 14.25, 6990, 630, false, parent)
{
    // The label belongs to the base window and is found by its object name; if there is none, the
    // text just keeps its usual colour.
    if (auto *label = findChild<QLabel *>(QStringLiteral("Label1")))
        label->setStyleSheet(QStringLiteral("color: #800000;"));
}

b_backup::b_backup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("b_backup"));
    shell::kit::make_fixed_dialog(this, u("数据备份/恢复"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(shell::nav_picture(shell::NavSign::Folder, shell::nav_colour(4), 48));
    picture->setAlignment(Qt::AlignTop);

    auto *backupFrame = new QGroupBox(u("备份"), this);
    backupFrame->setObjectName(QStringLiteral("Frame1"));
    m_source = shell::kit::make_text(backupFrame, QStringLiteral("Text3"), {}, true);
    m_target = shell::kit::make_text(backupFrame, QStringLiteral("Text2"));
    QFont bold = m_target->font();
    bold.setBold(true);
    m_target->setFont(bold);
    m_target->setStyleSheet(QStringLiteral("color: #FF0000;"));
    auto *chooseTarget = shell::kit::make_button(backupFrame, QStringLiteral("Command2"), QStringLiteral("..."));
    chooseTarget->setFixedWidth(32);
    auto *backupGrid = new QGridLayout(backupFrame);
    backupGrid->addWidget(shell::kit::make_label(backupFrame, u("备份数据的源文件(当前帐套):"), {}, QStringLiteral("Label2(2)")), 0, 0, 1, 2);
    backupGrid->addWidget(m_source, 1, 0, 1, 2);
    backupGrid->addWidget(shell::kit::make_label(backupFrame, u("备份数据存放目的文件:"), {}, QStringLiteral("Label2(0)")), 2, 0, 1, 2);
    backupGrid->addWidget(m_target, 3, 0);
    backupGrid->addWidget(chooseTarget, 3, 1);

    auto *restoreFrame = new QGroupBox(u("恢复"), this);
    restoreFrame->setObjectName(QStringLiteral("Frame2"));
    m_restore = shell::kit::make_text(restoreFrame, QStringLiteral("Text1"));
    m_restore->setStyleSheet(QStringLiteral("color: #0000FF;"));
    auto *chooseSource = shell::kit::make_button(restoreFrame, QStringLiteral("Command5"), QStringLiteral("..."));
    chooseSource->setFixedWidth(32);
    auto *restoreGrid = new QGridLayout(restoreFrame);
    restoreGrid->addWidget(shell::kit::make_label(restoreFrame, u("恢复数据源备份数据存放的文件:"), {}, QStringLiteral("Label2(1)")), 0, 0, 1, 2);
    restoreGrid->addWidget(m_restore, 1, 0);
    restoreGrid->addWidget(chooseSource, 1, 1);

    auto *backup = shell::kit::make_button(this, QStringLiteral("Command3"), u("备份"));
    auto *restore = shell::kit::make_button(this, QStringLiteral("Command4"), u("恢复"));
    auto *compress = shell::kit::make_button(this, QStringLiteral("Command1"), u("压缩备份"));
    // The button is still built and connected, but hidden and disabled, so no click in the window
    // reaches compressClicked.
    compress->setVisible(false);
    compress->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(compress);
    buttons->addWidget(backup);
    buttons->addWidget(restore);

    auto *right = new QVBoxLayout;
    right->addWidget(backupFrame);
    right->addWidget(restoreFrame);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(right);
    setMinimumWidth(520);

    // One method serves both "..." buttons; the flag chooses between the save and the open dialog.
    connect(chooseTarget, &QPushButton::clicked, this, [this] { chooseFile(m_target, true); });
    connect(chooseSource, &QPushButton::clicked, this, [this] { chooseFile(m_restore, false); });
    connect(backup, &QPushButton::clicked, this, &b_backup::backupClicked);
    connect(restore, &QPushButton::clicked, this, &b_backup::restoreClicked);
    connect(compress, &QPushButton::clicked, this, &b_backup::compressClicked);

    // The backup target starts with a proposal, while the restore box stays empty, so
    // restoreClicked asks for a file until one is named.
    m_target->setText(default_backup_file());
    // For display: backupClicked does not read this box, and the copy is taken from the main
    // connection whatever it shows.
    m_source->setText(platform::data_source_location(QStringLiteral("vq"), shell::app().osFamily));
    // Must come before the move, which centres by the final size. With 1920 x 1040 available and a
    // window of 520 x 300, the centres are (959, 519) and (259, 149), which puts the corner at
    // (700, 370).
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void b_backup::chooseFile(QLineEdit *box, bool toWrite)
{
    platform::FileDialogRequest request;
    request.filter = kFilter;
    const QString file = toWrite ? platform::prompt().saveFile(request) : platform::prompt().openFile(request);
    // A cancelled dialog gives an empty name, and the path already in the box is kept.
    if (!file.isEmpty())
        box->setText(file.trimmed());
}

void b_backup::backupClicked()
{
    // Either right is enough; the second is tested only when the first is missing.
    if (!shell::has_right(u(kBackupRight)) && !shell::check_right(u(kBackupRightAlso)))
        return;
    if (m_target->text().trimmed().isEmpty()) {
        platform::msgbox(u(kNoBackupPath), u("系统提示！"), platform::Icon::Information);
        return;
    }
    // Starts as failed, so success can be shown only if the backup itself returned it.
    db::Outcome outcome = db::Outcome::failed({}, {});
    {
        // The block ends the wait window's life before the outcome is shown, so the message does
        // not appear beside it.
        CopyWait wait(QStringLiteral("load_bk"), u("VQ系统正在备份..."));
        wait.show();
        // Read once before the copy starts, so a later change in the box cannot alter the file
        // being written.
        const QString target = m_target->text();
        shell::kit::guarded([&] {
            outcome = shell::under_wait(wait, shell::app().mainConnection(),
                                        [&](db::Connection &c) { return backup_account_set(c, target); });
        });
        wait.setText(u("系统正在备份结束！"));
    }
    shell::kit::show_outcome(outcome);
}

void b_backup::restoreClicked()
{
    if (!shell::check_right(u(kRestoreRight)))
        return;
    // Trimmed only for the empty test; the checks and the restore get the text as typed, as they
    // expect.
    const QString source = m_restore->text();
    if (source.trimmed().isEmpty()) {
        platform::msgbox(u(kNoRestoreFile), u("系统提示！"), platform::Icon::Information);
        return;
    }
    db::Connection &conn = shell::app().mainConnection();
    // Two restores on one day share this name, so the second one meets the first one's file and
    // leads to the replace question.
    const QString target = restored_account_set_path(common::today());
    // Both checks run before the loop starts, and the first reason found is shown, the target's
    // before the source's. They come before the replace question so that nobody is asked to
    // overwrite a file for a restore that cannot run.
    for (const QString &refusal : {restore_refusal(conn, target), restore_source_refusal(conn, source)}) {
        if (!refusal.isEmpty()) {
            platform::msgbox(refusal, u("系统提示！"), platform::Icon::Information);
            return;
        }
    }
    // Handed on to restore_account_set as the permission to replace. If the file appears only
    // after this test, the flag is false and the restore may not overwrite it.
    const bool replace = QFileInfo::exists(target);
    // With no file in the way nothing is asked. Any answer other than Yes ends the restore before
    // a copy is begun, and No is the default button.
    if (replace
        && platform::msgbox(u(kReplaceQuestion).arg(target), u("系统提示！"), platform::Icon::Question,
                            platform::Buttons::YesNoDefaultNo)
               != platform::Answer::Yes)
        return;
    db::Outcome outcome = db::Outcome::failed({}, {});
    {
        CopyWait wait(QStringLiteral("load_hf"), u("VQ系统正在恢复..."));
        wait.show();
        shell::kit::guarded([&] {
            // Runs on the same connection the target was checked against, so the current account
            // set is the same one in both places.
            outcome = shell::under_wait(wait, conn, [&](db::Connection &c) { return restore_account_set(c, source, target, replace); });
        });
        wait.setText(u("系统正在恢复结束！"));
    }
    shell::kit::show_outcome(outcome);
}

// The hidden button closed the main connection and nothing more: the
// program was then left without its account set. Only its right is tested.
void b_backup::compressClicked()
{
    // The result is not used, since nothing follows the test.
    shell::check_right(u(kCompressRight));
}

void b_backup::closeEvent(QCloseEvent *event)
{
    // The rest of the program works on the main connection, so one closed while this window was up
    // is opened again before the window goes. An open one is left alone.
    if (!shell::app().mainConnection().isOpen())
        shell::kit::guarded([] { shell::open_main_connection(); });
    QDialog::closeEvent(event);
}

} // namespace admin
