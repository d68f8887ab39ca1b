/*
 * Tests, builds and converts the right lists that decide what the signed-in user may do.
 */
#include "shell/rights.h"

#include "shell/appstate.h"
#include "shell/scrambler.h"

namespace shell {

bool rights_contains(const QString &rightsList, const QString &code)
{
    // QString::contains finds an empty text even in an empty one, so this case needs its own
    // answer.
    if (code.isEmpty())
        return !rightsList.isEmpty();
    return rightsList.contains(code, Qt::CaseSensitive);
}

bool has_right(const QString &code)
{
    return rights_contains(app().login.rightsList, code);
}

db::Outcome require_right(const QString &code)
{
    if (has_right(code))
        return db::Outcome::done();
    return db::Outcome::refused(QString::fromUtf8(kNoRight), QString::fromUtf8(kNoRightTitle),
                                platform::Icon::Information);
}

QString right_list_entry(const QString &nodeText)
{
    return nodeText.right(5);
}

QString build_right_list(const QStringList &tickedNodeTextsInTreeOrder)
{
    QString list;
    // Walks backwards: ticked texts ending in 00101 and then 00102 give "00102/00101/". The slash
    // also follows the last entry.
    for (auto it = tickedNodeTextsInTreeOrder.crbegin(); it != tickedNodeTextsInTreeOrder.crend(); ++it)
        list += right_list_entry(*it) + QLatin1Char('/');
    return list;
}

QString store_right_list(const QString &list)
{
    return scramble_text(K_rights(), list);
}

QString read_right_list(const QString &stored)
{
    return unscramble_text(K_rights(), stored);
}

} // namespace shell
