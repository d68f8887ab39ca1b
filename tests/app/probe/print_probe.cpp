// The print program's run, worked from inside as a clerk works it: every
// message box it shows is written to stderr as "message box: TEXT" and
// answered; with TREVANTA_PROBE_PRINT=1 its print button is pressed once the
// window shows the handed-over document, and "printed" goes to stdout when
// the press has returned. The exit status is the program's own.
#include "printprogram/docjet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void workTheWindow()
{
    auto *watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [] {
        static bool pressed = !qEnvironmentVariableIsSet("TREVANTA_PROBE_PRINT");
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
            std::fflush(stderr);
            box->accept();
            return;
        }
        if (pressed || QApplication::activeModalWidget())
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *print = w->isVisible() && w->inherits("docjet::w_main")
                              ? w->findChild<QAbstractButton *>(QStringLiteral("pb_dy"))
                              : nullptr;
            if (!print)
                continue;
            pressed = true;
            // From the window's own loop, as a click comes.
            QTimer::singleShot(0, print, [print] {
                print->click();
                std::fputs("printed\n", stdout);
                std::fflush(stdout);
            });
            return;
        }
    });
    watch->start(50);
}
Q_COREAPP_STARTUP_FUNCTION(workTheWindow)

} // namespace

int main(int argc, char **argv)
{
    return docjet::run(argc, argv);
}
