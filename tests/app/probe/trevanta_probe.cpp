// The main program's run, driven as a user would: sign in with the user and
// password given on the command line, then 退出 on the main window's toolbar,
// or, with a third argument "term", ask the program to end from outside.
// The exit status is the program's own. A message box that nobody expects
// ends the run with status 70 and its text on stderr.
#include "program.h"

#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: trevanta_probe USER PASSWORD [term]\n", stderr);
        return 64;
    }
    const QString user = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    const bool fromOutside = argc > 3 && QByteArray(argv[3]) == "term";

    app::ProgramSteps steps;
    steps.signIn = [&](shell::frmLogin &login) {
        // Anything modal that is not the sign-in dialog is a failure of the run.
        auto *watch = new QTimer(&login);
        QObject::connect(watch, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                std::_Exit(70);
            }
        });
        watch->start(100);
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtUserName")), user);
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtPassword")), password);
        QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    };
    steps.mainShown = [fromOutside](shell::frmmain &window) {
        if (fromOutside) {
            std::raise(SIGTERM);
            return;
        }
        QAction *exit = window.toolAction(QStringLiteral("exit"));
        if (!exit || !exit->isEnabled()) {
            std::fputs("no enabled 退出 on the toolbar\n", stderr);
            std::_Exit(71);
        }
        exit->trigger();
    };
    return app::run_program(argc, argv, steps);
}
