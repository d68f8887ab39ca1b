/*
 * Holds the form tables in app::kFormCatalogues to what must agree with them: the text of
 * docs/FORMS.md, the windows their factories build, the rights on the menu items, and what the
 * form registry hands back. Each test walks the tables for itself and needs no other test to run
 * first. The last one fills the one shared FormRegistry, so it empties it before and after.
 */
#include "account_set_fixture.h"

#include "app/catalogues.h"
#include "shell/forms/commandtable.h"
#include "shell/forms/formsdoc.h"

#include <QFile>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FormCatalogue : public testsupport::AccountSetTest {};

TEST_F(FormCatalogue, DocsFormsMdIsWrittenFromTheCatalogues)
{
    const QString expected = shell::forms_document(app::kFormCatalogues);
    QFile file(QStringLiteral(TREVANTA_SOURCE_DIR "/docs/FORMS.md"));
    // With the variable set, the file is written first and then read back below like any other
    // run.
    if (qEnvironmentVariableIsSet("TREVANTA_WRITE_FORMS_MD")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(expected.toUtf8());
        // Flushes the text and lets the same QFile be opened again; open() fails on a file still
        // open.
        file.close();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "docs/FORMS.md is missing";
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected)
        << "docs/FORMS.md differs from the form catalogues; write it again with "
           "TREVANTA_WRITE_FORMS_MD=1 build/tests/test_app --gtest_filter='FormCatalogue.*'";
}

TEST_F(FormCatalogue, EveryWindowCarriesTheCaptionItsRowNames)
{
    // Kept across all the catalogues, so a name listed in two of them fails as well.
    QSet<QString> names;
    for (const shell::FormCatalogue &catalogue : app::kFormCatalogues) {
        for (const shell::FormEntry &row : catalogue.forms()) {
            SCOPED_TRACE(row.name);
            EXPECT_FALSE(names.contains(QString::fromLatin1(row.name))) << "listed twice";
            names.insert(QString::fromLatin1(row.name));
            EXPECT_NE(*row.purpose, '\0');
            // Built without a parent, so the pointer owns the window and destroys it before the
            // next row.
            std::unique_ptr<QWidget> window(row.factory(nullptr));
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->windowTitle(), QString::fromUtf8(row.caption));
        }
    }
}

TEST_F(FormCatalogue, MenuRightsAgreeWithTheMenuItemsThatOpenTheForm)
{
    for (const shell::FormCatalogue &catalogue : app::kFormCatalogues) {
        for (const shell::FormEntry &row : catalogue.forms()) {
            SCOPED_TRACE(row.name);
            QStringList rights;
            for (const shell::MenuItem &item : shell::menu_items())
                if (item.form && qstrcmp(item.form, row.name) == 0 && item.right)
                    rights << QString::fromLatin1(item.right);
            // The lists must match in length too: two items opening the form with right "a" give
            // {a, a}, which is not {a}.
            if (row.menuRight)
                EXPECT_EQ(rights, QStringList{QString::fromLatin1(row.menuRight)});
            else
                EXPECT_TRUE(rights.isEmpty()) << rights.join(u',').toStdString();
        }
    }
}

TEST_F(FormCatalogue, TheRegistryOpensWhatTheCataloguesList)
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    forms.clear();
    for (const shell::FormCatalogue &catalogue : app::kFormCatalogues)
        forms.add(catalogue.forms());
    for (const shell::FormCatalogue &catalogue : app::kFormCatalogues) {
        for (const shell::FormEntry &row : catalogue.forms()) {
            SCOPED_TRACE(row.name);
            // Compares addresses: an equal copy of the row would fail.
            EXPECT_EQ(forms.entry(QString::fromLatin1(row.name)), &row);
            EXPECT_EQ(forms.defaultMode(QString::fromLatin1(row.name)), row.mode);
        }
    }
    // For a user holding every menu right, a menu item is available exactly
    // when its form is catalogued.
    QString everyRight;
    // Each right ends in a slash: "a" and "b" give "a/b/".
    for (const shell::MenuItem &item : shell::menu_items())
        if (item.right)
            everyRight += QString::fromLatin1(item.right) + u'/';
    for (const shell::MenuItem &item : shell::menu_items()) {
        if (item.command != shell::Command::OpenForm)
            continue;
        SCOPED_TRACE(item.name);
        EXPECT_EQ(shell::menu_item_enabled(item, everyRight, forms),
                  forms.entry(QString::fromLatin1(item.form)) != nullptr);
    }
    forms.clear();
}

} // namespace
