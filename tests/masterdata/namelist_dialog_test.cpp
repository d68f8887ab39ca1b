/*
 * Drives the name-list window through its own controls and checks the text box, the list, the
 * message boxes and the table rows against each other. Each test body runs for three lists, with
 * table, column and expected wording taken from name_list_spec. Rights are granted and starting
 * rows inserted before the dialog is built; takeMessages then empties the record between steps, so
 * a check sees just the messages of its own step.
 */
#include "forms_test_support.h"

#include "masterdata/forms/namelistdialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace masterdata;
using namespace mdtest;

namespace {

class NameListDialogTest : public FormTest, public ::testing::WithParamInterface<NameList> {
protected:
    const NameListSpec &spec() const { return name_list_spec(GetParam()); }
    QString table() const { return u(spec().table); }
    QString column() const { return u(spec().column); }
    // Table and column are identifiers, which SQL cannot bind, so they are formatted in; the name
    // itself is bound.
    int stored(const QString &name)
    {
        return count(QStringLiteral("select * from %1 where %2=?").arg(table(), column()), {name});
    }
    QStringList listed(QWidget &dlg)
    {
        QStringList out;
        auto *list = child<QListWidget>(dlg, QStringLiteral("List"));
        // The list pointer is tested in the loop condition because child returns null when the
        // control is not found.
        for (int i = 0; list && i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }
};

TEST_P(NameListDialogTest, AddSavesOnceAndADuplicateSaysSoWithoutASavedMessage)
{
    grant(QStringLiteral("1028M/"));
    // Stored with a trailing blank, past the dialog, to show that the list displays the name
    // trimmed.
    conn().execute(QStringLiteral("insert into %1 (%2) values ('吨 ')").arg(table(), column()));
    NameListDialog dlg(GetParam(), nullptr);
    EXPECT_EQ(dlg.objectName(), u(spec().form));
    EXPECT_EQ(dlg.windowTitle(), u(spec().caption));
    EXPECT_EQ(listed(dlg), QStringList{QStringLiteral("吨")});
    auto *text = child<QLineEdit>(dlg, QStringLiteral("Text"));

    text->setText(QStringLiteral("  公斤 "));
    click(dlg, QStringLiteral("Command1(0)"));
    EXPECT_EQ(stored(QStringLiteral("公斤")), 1);
    // Asserted, not just expected, because first() below needs a non-empty record.
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().shown.first().text, u(spec().saved));
    EXPECT_EQ(shown().shown.first().title, u(spec().savedTitle));
    takeMessages();
    EXPECT_EQ(text->text(), QString());
    EXPECT_EQ(listed(dlg), (QStringList{QStringLiteral("吨"), QStringLiteral("公斤")}));

    text->setText(QStringLiteral("公斤"));
    click(dlg, QStringLiteral("Command1(0)"));
    EXPECT_EQ(takeMessages(), QStringList{u(spec().duplicate)});
    EXPECT_EQ(stored(QStringLiteral("公斤")), 1);

    // Blanks only: nothing happens.
    text->setText(QStringLiteral("   "));
    click(dlg, QStringLiteral("Command1(0)"));
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(listed(dlg).size(), 2);
}

TEST_P(NameListDialogTest, DeleteAsksFirstAndTellsAnUnknownName)
{
    grant(QStringLiteral("1028M/"));
    conn().execute(QStringLiteral("insert into %1 (%2) values ('吨'),('件')").arg(table(), column()));
    NameListDialog dlg(GetParam(), nullptr);
    auto *text = child<QLineEdit>(dlg, QStringLiteral("Text"));
    auto *list = child<QListWidget>(dlg, QStringLiteral("List"));

    // Empty box: the question, then "请选择！".
    click(dlg, QStringLiteral("Command1(1)"));
    // The question comes even before the empty box is noticed, and with no answer scripted the
    // deletion goes ahead.
    EXPECT_EQ(takeMessages(), (QStringList{u(spec().deleteQuestion), QStringLiteral("请选择！")}));

    // No keeps everything.
    list->setCurrentRow(1);
    // Item views take mouse events on their viewport, and visualItemRect gives coordinates in it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(text->text(), QStringLiteral("件"));
    // Must be set before the click, which runs the whole question and answer before returning. It
    // serves one question: the next click deletes without a new answer.
    shown().expectAnswer(platform::Answer::No);
    click(dlg, QStringLiteral("Command1(1)"));
    EXPECT_EQ(stored(QStringLiteral("件")), 1);
    EXPECT_EQ(text->text(), QStringLiteral("件"));
    takeMessages();

    click(dlg, QStringLiteral("Command1(1)"));
    EXPECT_EQ(stored(QStringLiteral("件")), 0);
    QStringList expected{u(spec().deleteQuestion)};
    // A list whose spec has an empty deleted text confirms nothing, so the question is then the
    // sole message.
    if (*spec().deleted)
        expected.append(u(spec().deleted));
    EXPECT_EQ(takeMessages(), expected);
    EXPECT_EQ(text->text(), spec().keepTextAfterDelete ? QStringLiteral("件") : QString());
    EXPECT_EQ(listed(dlg), QStringList{QStringLiteral("吨")});

    // A name that is not stored is reported, never "deleted".
    text->setText(QStringLiteral("没有的"));
    click(dlg, QStringLiteral("Command1(1)"));
    EXPECT_EQ(takeMessages(), (QStringList{u(spec().deleteQuestion), u(spec().notFound)}));
    EXPECT_EQ(stored(QStringLiteral("吨")), 1);
}

TEST_P(NameListDialogTest, WithoutTheRightNothingChanges)
{
    // Holds 1028A but not 1028M, the right used by the other tests. Two refusals and no delete
    // question show that the right is checked before anything is asked.
    grant(QStringLiteral("1028A/2621/2614/2615/"));
    NameListDialog dlg(GetParam(), nullptr);
    child<QLineEdit>(dlg, QStringLiteral("Text"))->setText(QStringLiteral("吨"));
    click(dlg, QStringLiteral("Command1(0)"));
    click(dlg, QStringLiteral("Command1(1)"));
    EXPECT_EQ(takeMessages(), (QStringList{u(kRefusal), u(kRefusal)}));
    EXPECT_EQ(stored(QStringLiteral("吨")), 0);
}

// The form name becomes the test name's suffix, so it must be unique among the lists and hold just
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Lists, NameListDialogTest,
                         ::testing::Values(NameList::Units, NameList::CostItems, NameList::BillKinds),
                         [](const auto &info) { return std::string(name_list_spec(info.param).form); });

} // namespace
