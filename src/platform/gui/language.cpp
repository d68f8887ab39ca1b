/*
 * Sets the default locale first, then loads and installs Qt's translations, so the locale stays
 * Chinese even when the loading fails.
 */
#include "platform/gui/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool use_chinese_language()
{
    // Set only after success, so a call that failed can be tried again.
    static bool loaded = false;
    if (loaded)
        return true;
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // qt_zh_CN gathers the base, multimedia, … catalogues that are installed.
    auto *translator = new QTranslator(app);
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = true;
    return true;
}

} // namespace platform
