/*
 * Supplies the shared pieces from which report windows are put together: window flags, search box,
 * toolbar buttons, date box and column declarations. Its one longer path runs a rebuild on the
 * main connection behind a wait window and turns its end into a bool. The helpers keep no state
 * between calls apart from a constant table of button pictures.
 */
#include "reports/forms/reportskit.h"

#include "reports/monthlists.h"

#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/waitwindows.h"

#include <QApplication>
#include <QHash>
#include <QDateEdit>
#include <QLineEdit>

namespace reports {

void without_minimise(QWidget *window)
{
    // setWindowFlags replaces the whole set and hides a visible window, so this belongs before the
    // first show.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
}

shell::kit::PickField *counterparty_search(QLineEdit *box, const QString &listName, const QString &kind)
{
    // kind is captured by value because the lookup runs after this function has returned.
    auto *field = new shell::kit::PickField(
        box, listName,
        {.lookup = [kind](db::Connection &c, const QString &typed) { return counterparty_names(c, typed, kind); },
         .dropWhenEmpty = false,
         .errors = {}});
    // With box as the context, the connection ends when the box is destroyed.
    QObject::connect(field, &shell::kit::PickField::picked, box, [box](const QString &name) { box->setText(name.trimmed()); });
    return field;
}

bool run_rebuild(const std::function<db::Outcome(db::Connection &)> &rebuild)
{
    db::Outcome outcome;
    bool ran = false;
    {
        // The inner block destroys the wait window before a failure is shown.
        shell::load_ts wait;
        wait.show();
        ran = shell::kit::guarded([&] { outcome = shell::under_wait(wait, shell::app().mainConnection(), rebuild); });
    }
    // When guarded returns false, outcome may still be the default one, so it is not looked at.
    if (!ran)
        return false;
    if (!outcome.ok()) {
        shell::kit::show_outcome(outcome);
        return false;
    }
    return true;
}

output::ReportColumn column(const char *name, int twips, bool isSummed)
{
    return {QString::fromUtf8(name), {}, twips, {}, isSummed};
}

output::ReportColumn summed(const char *name)
{
    return column(name, 0, true);
}

QList<shell::kit::Tool> tools(std::initializer_list<const char *> captions)
{
    static const QHash<QString, QStyle::StandardPixmap> pictures{
        {QStringLiteral("查询"), QStyle::SP_FileDialogContentsView}, {QStringLiteral("处理"), QStyle::SP_BrowserReload},
        {QStringLiteral("生成报表"), QStyle::SP_BrowserReload},     {QStringLiteral("销售生成"), QStyle::SP_BrowserReload},
        {QStringLiteral("导出"), QStyle::SP_DialogSaveButton},      {QStringLiteral("打印"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("删除"), QStyle::SP_TrashIcon},             {QStringLiteral("退出"), QStyle::SP_DialogCloseButton},
    };
    QList<shell::kit::Tool> out;
    for (const char *caption : captions) {
        const QString text = QString::fromUtf8(caption);
        // A caption without an entry gets the plain file icon.
        out.append({text, pictures.value(text, QStyle::SP_FileIcon)});
    }
    return out;
}

QDateEdit *date_box(QWidget *parent, const QString &name, const QDate &date)
{
    QDateEdit *box = shell::kit::make_date(parent, name);
    box->setDate(date);
    return box;
}

} // namespace reports
