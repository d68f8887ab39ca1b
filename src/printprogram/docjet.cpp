#include "printprogram/docjet.h"

#include "printprogram/session.h"
#include "printprogram/w_main.h"
#include "platform/gui/fonts.h"
#include "printing/printer.h"
#include "platform/gui/language.h"
#include "platform/gui/qt_prompt.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "platform/workthread.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

namespace docjet {

int run(int argc, char **argv)
{
    platform::EndRequests::catchSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("docjet"));
    // In the build folder the print program lives in print/ of the program
    // folder, whose settings and tmp/ it shares; an installed tree finds its
    // folders from its own place.
    if (qEnvironmentVariableIsEmpty("TREVANTA_HOME") && platform::installed_prefix().isEmpty())
        qputenv("TREVANTA_HOME", QDir(QApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath().toUtf8());
    platform::setPrompt(std::make_unique<platform::QtPrompt>());
    platform::use_chinese_faces();
    platform::use_chinese_language();
    // A print an earlier program of this user ended under is told now.
    printing::follow_earlier_prints();

    // Asked to end from outside, the set is closed once a print under way
    // has stopped, and the run ends with status 0.
    platform::EndRequests ending;
    ending.listen(platform::work_on_thread, [] { session().reset(); });

    int result = 0;
    {
        w_main window;
        if (QScreen *screen = QApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        window.open();
        result = QApplication::exec();
    }
    session().reset();
    // Every event loop returned at the request, the application's with -1.
    return ending.requested() ? 0 : result;
}

} // namespace docjet
