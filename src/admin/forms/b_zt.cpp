/*
 * Lets the user create a new account set file from a template, at a path typed into a box or
 * picked with the browse button. The constructor builds the window and puts a path proposed for
 * today's date into the box. From then on the box is the only state: Command2_Click may replace
 * its text, and Command1_Click reads it, has it checked and runs the copy under a wait window. The
 * outcome is told in a message box, and the dialog stays open either way.
 */
#include "admin/forms/b_zt.h"

#include "common/dates.h"
#include "db/error.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/boxroom.h"
#include "kit/navicons.h"
#include "kit/waitwindows.h"
#include "shell/options.h"
#include "kit/keys.h"

#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

b_zt::b_zt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("b_zt"));
    setWindowTitle(QStringLiteral("新建帐套"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);

    auto *frame = new QGroupBox(QStringLiteral("创建"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("Image2"));
    picture->setPixmap(nav_picture(NavSign::Stock, nav_colour(0), 32));
    auto *warning = new QLabel(QStringLiteral("注意不要覆盖原有的帐套！"), frame);
    warning->setObjectName(QStringLiteral("Label1(1)"));
    warning->setStyleSheet(QStringLiteral("color: #800000;"));
    auto *pathLabel = new QLabel(QStringLiteral("帐套路径文件"), frame);
    pathLabel->setObjectName(QStringLiteral("Label1(0)"));
    m_target = new QLineEdit(frame);
    m_target->setObjectName(QStringLiteral("Text1"));
    // A path longer than the box is read whole in its tooltip.
    shell::kit::tip_whole_text(m_target);
    auto *browse = new QPushButton(QStringLiteral("..."), frame);
    browse->setObjectName(QStringLiteral("Command2"));
    browse->setFixedWidth(32);
    // QDialog makes push buttons auto-default, so without this Enter in the path box would press a
    // button. The create button below is treated the same way.
    browse->setAutoDefault(false);
    shell::kit::press_on_enter(browse);

    auto *inside = new QGridLayout(frame);
    inside->addWidget(picture, 0, 0, 2, 1);
    inside->addWidget(warning, 0, 1, 1, 2);
    inside->addWidget(pathLabel, 1, 1, 1, 2);
    inside->addWidget(m_target, 2, 0, 1, 2);
    inside->addWidget(browse, 2, 2);
    // The spare width goes to column 1. The path box spans columns 0 and 1 and so grows with the
    // window, while the browse button in column 2 keeps its 32 pixels.
    inside->setColumnStretch(1, 1);

    auto *create = new QPushButton(QStringLiteral("新建帐套"), this);
    create->setObjectName(QStringLiteral("Command1"));
    create->setAutoDefault(false);
    shell::kit::press_on_enter(create);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(nav_picture(NavSign::Folder, nav_colour(4), 24));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(logo);
    bottom->addStretch();
    bottom->addWidget(create);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(bottom);
    setMinimumWidth(460);

    connect(browse, &QPushButton::clicked, this, &b_zt::Command2_Click);
    connect(create, &QPushButton::clicked, this, &b_zt::Command1_Click);

    m_target->setText(proposed_account_set_path(common::today()));
}

// Changes the box and nothing else; no file is made until Command1_Click. An empty answer from the
// file dialog leaves the earlier path standing.
void b_zt::Command2_Click()
{
    platform::FileDialogRequest request;
    request.filter = QStringLiteral("vq data bak(*.dat)|*.dat");
    const QString file = platform::prompt().saveFile(request);
    if (!file.isEmpty())
        m_target->setText(file.trimmed());
}

// An empty path and a path that new_account_set_problem objects to both return before the wait
// window exists, with the text kept for correction. After a success the path also stays in the
// box, so a second press sends it through the same check again.
void b_zt::Command1_Click()
{
    const QString target = m_target->text().trimmed();
    if (target.isEmpty()) {
        platform::msgbox(QStringLiteral("请选新建帐套路径文件！！"), QStringLiteral("系统提示！"),
                         platform::Icon::Information);
        return;
    }
    // An existing file is never overwritten: refused before anything is written.
    const QString problem = new_account_set_problem(target);
    if (!problem.isEmpty()) {
        platform::msgbox(problem, QStringLiteral("系统提示"), platform::Icon::Information);
        return;
    }
    // Declared outside the try so that the catch can reach it. Both ways out close it before their
    // message box, so the user never has the two on screen together.
    load_cj wait;
    wait.show();
    try {
        // The copy runs on a worker, so the wait window paints meanwhile.
        create_account_set_from_template(target, app().login.userName,
                                         [](const std::function<void()> &copy) { run_in_background(copy); });
    } catch (const db::Error &e) {
        wait.close();
        platform::msgbox(e.text(), QStringLiteral("系统提示"), platform::Icon::Information);
        return;
    }
    wait.setText(QStringLiteral("系统创建结束！"));
    wait.close();
    platform::msgbox(QStringLiteral("创建完成！帐套为") + target, QStringLiteral("系统提示"),
                     platform::Icon::Information);
}

} // namespace shell
