/*
 * Writes a Markdown page with one section for each form catalogue and one table row for each form.
 * forms_document walks the catalogues; for each form, opened_from searches the menu rows, toolbar
 * buttons and map nodes for its name, and menu_path turns a menu row into the chain of captions a
 * user follows. The text depends only on those tables and the catalogues, and follows their order.
 */
#include "shell/forms/formsdoc.h"

#include "shell/forms/b_explorer1.h"
#include "shell/forms/commandtable.h"

#include <QStringList>

namespace shell {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QString mode_text(OpenMode mode)
{
    // There is no default, so a compiler can warn when a mode is added without its text.
    switch (mode) {
    case OpenMode::Modal: return QStringLiteral("modal");
    case OpenMode::Modeless: return QStringLiteral("modeless");
    case OpenMode::MdiChild: return QStringLiteral("MDI child");
    }
    return {};
}

// A menu caption without its access-key marker.
QString plain(const char *caption)
{
    // Only the marker goes, so its letter stays: &C采购入库 becomes C采购入库.
    return u(caption).remove(QLatin1Char('&'));
}

// Climbs from the row to its top menu, putting each caption in front. For zfpglcg it adds 发票管理,
// then F发票结算; xjs is no menu row, so `next` stays empty and the loop ends. Parents must not form a
// circle, or it would not end.
QString menu_path(const MenuItem &item)
{
    QStringList path{plain(item.caption)};
    for (QString parent = QString::fromLatin1(item.parent); !parent.isEmpty();) {
        QString next;
        for (const TopMenu &top : top_menus())
            if (parent == QLatin1String(top.name))
                path.prepend(plain(top.caption));
        if (const MenuItem *up = find_menu_item(parent)) {
            path.prepend(plain(up->caption));
            next = QString::fromLatin1(up->parent);
        }
        parent = next;
    }
    return path.join(QStringLiteral(" › "));
}

// Every opener of the form, as a user finds it.
QString opened_from(const char *form)
{
    QStringList from;
    const auto opens = [form](const char *target) { return target && qstrcmp(target, form) == 0; };
    // Not limited to OpenForm: the lock row counts as an opener of frmLogin.
    for (const MenuItem &item : menu_items())
        if (item.command != Command::Submenu && opens(item.form))
            from << QStringLiteral("menu ") + menu_path(item) + (item.shown ? QString() : QStringLiteral(" (hidden)"));
    for (const ToolButton &button : tool_buttons())
        if (opens(button.form))
            from << QStringLiteral("toolbar ") + u(button.caption);
    for (const MapNode &node : b_explorer1::nodes())
        if (opens(node.form))
            from << QStringLiteral("map ") + u(node.caption) + (node.hidden ? QStringLiteral(" (hidden)") : QString());
    from.removeDuplicates();
    return from.isEmpty() ? QStringLiteral("no menu, toolbar or map picture") : from.join(QStringLiteral("; "));
}

// A bare bar in the text would end the table cell early.
QString cell(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('|'), QLatin1String("\\|"));
}

} // namespace

QString forms_document(std::span<const FormCatalogue> catalogues)
{
    QString doc = QStringLiteral(
        "# Forms\n\n"
        "Every window of the program by its name, as menus, the navigation map and the code call it. Written from\n"
        "the form catalogues (`src/<subsystem>/forms/register.cpp`), the command table\n"
        "(`src/shell/forms/commandtable.cpp`) and the navigation map (`src/shell/forms/b_explorer1.cpp`); a test\n"
        "fails when this file and they differ. To write it again:\n\n"
        "    TREVANTA_WRITE_FORMS_MD=1 build/tests/test_app --gtest_filter='FormCatalogue.*'\n\n"
        "The menu right is the right of the menu item that opens the form; the map and the toolbar test their own.\n");
    for (const FormCatalogue &catalogue : catalogues) {
        doc += QStringLiteral("\n## ") + u(catalogue.subsystem) + QStringLiteral("\n\n");
        doc += QStringLiteral("| Form | Caption | Opens | Menu right | Opened from | Purpose |\n");
        doc += QStringLiteral("|---|---|---|---|---|---|\n");
        for (const FormEntry &row : catalogue.forms()) {
            // The six cells must stay in step with the heading row above.
            doc += QStringLiteral("| `") + u(row.name) + QStringLiteral("` | ") + cell(u(row.caption))
                   + QStringLiteral(" | ") + mode_text(row.mode) + QStringLiteral(" | ")
                   + (row.menuRight ? u(row.menuRight) : QStringLiteral("—")) + QStringLiteral(" | ")
                   + cell(opened_from(row.name)) + QStringLiteral(" | ") + cell(u(row.purpose))
                   + QStringLiteral(" |\n");
        }
    }
    return doc;
}

} // namespace shell
