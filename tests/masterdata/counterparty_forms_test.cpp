/*
 * Drives the counterparty card and the counterparty list through their widgets, found by object
 * name, and checks the result in t_yhda, the rz log and the messages shown. The two forms talk
 * through currentDocKey: the list writes a code or the add-mode key there, and the card reads it
 * while being constructed, so the key has to be set first. Rights are set with grant, which
 * replaces the earlier ones. Messages pile up until takeMessages collects them, so a test has to
 * empty the pile before it checks a later step.
 */
#include "forms_test_support.h"
#include "golden.h"

#include "masterdata/forms/qm_yhda.h"
#include "masterdata/forms/qm_yhda_xg.h"
#include "platform/gui/flexgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace masterdata;
using namespace mdtest;

namespace {

class CounterpartyFormTest : public FormTest {
protected:
    void addRow(const QString &code, const QString &name, const QString &search, const QString &kind)
    {
        // The opening balance is always 10, the value the card test expects to find in box 12.
        conn().execute(QStringLiteral("insert into t_yhda (用户编码,用户名称,用户检索码,性质,期初余额) values (?,?,?,?,10)"),
                       {code, name, search, kind});
    }

    // Code 0001000002 goes in before 0001000001, so a list sorted by code differs from insertion
    // order. By name the order turns round again, as 乙 sorts before 甲. The customer's search code
    // contains a quote and a percent sign for the plain-text search cases.
    void addSample()
    {
        addRow(QStringLiteral("0001000002"), QStringLiteral("乙钢厂"), QStringLiteral("ygc"), u(kKindSupplier));
        addRow(QStringLiteral("0001000001"), QStringLiteral("甲钢厂"), QStringLiteral("jgc"), u(kKindSupplier));
        addRow(QStringLiteral("0001000003"), QStringLiteral("丙公司"), QStringLiteral("a'%b"), u(kKindCustomer));
    }

    // The card as the list opens it: a stand-in that records the key it was
    // opened with and closes at once.
    void registerCardStandIn()
    {
        shell::FormRegistry::instance().add(
            QStringLiteral("qm_yhda_xg"),
            [this](QWidget *) -> QWidget * {
                // Recorded while the form is being created, the moment at which the real card
                // reads the key.
                cardKeys.append(shell::app().currentDocKey);
                auto *d = new QDialog;
                // Fires once the dialog's event loop runs and closes it. Without it the modal open
                // would wait for a user and the test would hang.
                QTimer::singleShot(0, d, &QDialog::accept);
                return d;
            },
            shell::OpenMode::Modal);
    }

    // Starts at row 1 because row 0 holds the headings.
    static QStringList column(const platform::FlexGrid &grid, int col)
    {
        QStringList out;
        for (int r = 1; r < grid.rows(); ++r)
            out.append(grid.textMatrix(r, col));
        return out;
    }

    // The index must belong to an existing box, as findChild returns null for an unknown name and
    // the result is used at once. Setting text from code also works on the read-only code box.
    static void setBox(QWidget &form, int index, const QString &text)
    {
        form.findChild<QLineEdit *>(QStringLiteral("Text(%1)").arg(index))->setText(text);
    }
    static QString box(QWidget &form, int index)
    {
        return form.findChild<QLineEdit *>(QStringLiteral("Text(%1)").arg(index))->text();
    }

    QStringList cardKeys;
};

// ---- the card ----------------------------------------------------------------

TEST_F(CounterpartyFormTest, CardAddsCounterpartiesOneAfterAnother)
{
    grant(QStringLiteral("1028A/"));
    shell::app().currentDocKey = u(kAddModeKey);
    qm_yhda_xg card;
    EXPECT_EQ(card.windowTitle(), QStringLiteral("用户档案修改"));
    EXPECT_TRUE(card.addMode());
    // With no counterparties stored, the first code proposed is 0001000001.
    EXPECT_EQ(box(card, 0), QStringLiteral("0001000001"));
    EXPECT_TRUE(child<QLineEdit>(card, QStringLiteral("Text(0)"))->isReadOnly());
    EXPECT_EQ(child<QComboBox>(card, QStringLiteral("Combo2"))->currentText(), QStringLiteral("总公司"));

    // A required box empty: nothing happens, nothing is said.
    setBox(card, 1, QStringLiteral("华东钢铁"));
    clickTool(card, QStringLiteral("增加"));
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 0);

    setBox(card, 2, QStringLiteral(" hdgt "));
    setBox(card, 3, QStringLiteral("华东"));
    setBox(card, 4, QStringLiteral("王五"));
    // Reading stops at the comma, so the balance stored below is 1.
    setBox(card, 12, QStringLiteral("1,500"));
    setBox(card, 13, QStringLiteral("999"));
    child<QComboBox>(card, QStringLiteral("Combo1"))->setEditText(u(kKindSupplier));
    clickTool(card, QStringLiteral("增加"));
    EXPECT_EQ(takeMessages(), QStringList{u(kAddSaved)});
    // Finding the row by hdgt also shows that the blanks typed around the search code were
    // trimmed.
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码='0001000001' and 用户名称='华东钢铁' and "
                                   "用户检索码='hdgt' and 性质='上' and 期初余额=1 and 负责分公司='总公司'")),
              1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='用户档案增加/应收应付期初' and 号码='张三/华东钢铁'")), 1);
    // The boxes are emptied for the next one, which gets the next code and keeps the kind.
    EXPECT_EQ(box(card, 0), QStringLiteral("0001000002"));
    EXPECT_EQ(box(card, 1), QString());
    EXPECT_EQ(child<QComboBox>(card, QStringLiteral("Combo1"))->currentText(), u(kKindSupplier));

    // 修改 is disabled in add mode; without 1028A nothing is stored.
    clickTool(card, QStringLiteral("修改"));
    EXPECT_TRUE(takeMessages().isEmpty());
    // This replaces 1028A, so the add right is gone from here on.
    grant(QStringLiteral("1028B/"));
    // The boxes were emptied by the last save. They are filled again so that the click cannot end
    // in the silent required-box check and has to reach the refusal.
    for (int i : {1, 2, 3, 4})
        setBox(card, i, QStringLiteral("x"));
    clickTool(card, QStringLiteral("增加"));
    EXPECT_EQ(takeMessages(), QStringList{u(kRefusal)});
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 1);
}

TEST_F(CounterpartyFormTest, CardChangesTheRowOfTheKey)
{
    grant(QStringLiteral("1028B/"));
    addSample();
    shell::app().currentDocKey = QStringLiteral("0001000001");
    qm_yhda_xg card;
    EXPECT_FALSE(card.addMode());
    EXPECT_EQ(box(card, 0), QStringLiteral("0001000001"));
    EXPECT_EQ(box(card, 1), QStringLiteral("甲钢厂"));
    // The balance appears as 10, without decimals.
    EXPECT_EQ(box(card, 12), QStringLiteral("10"));
    setBox(card, 1, QStringLiteral(" 甲钢铁厂 "));
    setBox(card, 0, QStringLiteral("9999999999")); // the code is never written
    clickTool(card, QStringLiteral("修改"));
    EXPECT_EQ(takeMessages(), QStringList{u(kModifySaved)});
    // Found under the old code with the trimmed new name, so the text forced into the code box had
    // no effect.
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码='0001000001' and 用户名称='甲钢铁厂'")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='用户档案修改/应收应付期初' and 号码='张三/甲钢铁厂'")), 1);
    // The key still names the changed row, so the list that opened the card can go on using it.
    EXPECT_EQ(shell::app().currentDocKey, QStringLiteral("0001000001"));

    // A key that finds no row: empty boxes, and 修改 says nothing was changed.
    shell::app().currentDocKey = QStringLiteral("2024-01-01");
    // A second card is needed because the key is read only on construction; the first one keeps
    // its row.
    qm_yhda_xg empty;
    EXPECT_EQ(box(empty, 1), QString());
    clickTool(empty, QStringLiteral("修改"));
    EXPECT_EQ(takeMessages(), QStringList{u(kCardNotFound)});
    // Still the one log row of the successful change: a modify that finds no row logs nothing.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='用户档案修改/应收应付期初'")), 1);
}

// ---- the list ----------------------------------------------------------------

TEST_F(CounterpartyFormTest, ListViewsAndSearch)
{
    addSample();
    qm_yhda list;
    EXPECT_EQ(list.windowTitle(), QStringLiteral("用户资料"));
    auto *grid = child<platform::FlexGrid>(list, QStringLiteral("M"));
    EXPECT_EQ(grid->textMatrix(0, 2), QStringLiteral("用户编码"));
    // The list opens with the suppliers only, sorted by code although they were inserted the other
    // way round.
    EXPECT_EQ(column(*grid, 2), (QStringList{QStringLiteral("0001000001"), QStringLiteral("0001000002")}));

    child<QRadioButton>(list, QStringLiteral("Option2"))->click();
    EXPECT_EQ(column(*grid, 2), QStringList{QStringLiteral("0001000003")});
    child<QRadioButton>(list, QStringLiteral("Option3"))->click();
    EXPECT_EQ(column(*grid, 2).size(), 3);

    // Search text is plain text: a quote and a % match only themselves.
    auto *search = child<QLineEdit>(list, QStringLiteral("Text"));
    auto *kind = child<QComboBox>(list, QStringLiteral("Combo1"));
    const struct {
        const char *text;
        const char *kind;
        QStringList codes;
    } cases[] = {
        {"a'%", "", {QStringLiteral("0001000003")}},
        {"a'%", "上", {}},
        {"%", "", {}},
        {"jg", "上", {QStringLiteral("0001000001")}},
        {"gc", "", {}}, // the beginning only
        {"", "上", {QStringLiteral("0001000002"), QStringLiteral("0001000001")}}, // by name
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + "|" + c.kind);
        search->setText(QString::fromUtf8(c.text));
        kind->setEditText(QString::fromUtf8(c.kind));
        // Return in the search box starts the search with both the text and the kind as they
        // stand.
        QTest::keyClick(search, Qt::Key_Return);
        if (c.codes.isEmpty()) {
            // With no hit the grid shrinks to two rows and two columns. Column 2 does not exist
            // then, so the size is checked instead of the codes.
            EXPECT_EQ(grid->rows(), 2);
            EXPECT_EQ(grid->cols(), 2);
        } else {
            EXPECT_EQ(column(*grid, 2), c.codes);
        }
    }

    // Opening data of the suppliers while 供应商 is chosen, else of the customers.
    child<QRadioButton>(list, QStringLiteral("Option2"))->click();
    child<QCheckBox>(list, QStringLiteral("Check1"))->click();
    // This view has the name in column 1, whereas the normal list is read by the code in column 2.
    EXPECT_EQ(grid->textMatrix(0, 1), QStringLiteral("用户名称"));
    EXPECT_EQ(column(*grid, 1), QStringList{QStringLiteral("丙公司")});
    EXPECT_TRUE(takeMessages().isEmpty());
}

TEST_F(CounterpartyFormTest, ListOfAllMatchesItsGoldenFile)
{
    addSample();
    // A comma, double quotes and outer blanks are the characters a CSV writer has to quote or
    // keep, so the golden file covers them too.
    conn().execute(QStringLiteral("update t_yhda set 地址='上海, \"东\"路', 联系电话=' 021 ' where 用户编码='0001000002'"));
    qm_yhda list;
    child<QRadioButton>(list, QStringLiteral("Option3"))->click();
    EXPECT_TRUE(testsupport::matches_golden(*child<platform::FlexGrid>(list, QStringLiteral("M")),
                                            QStringLiteral("masterdata/golden/qm_yhda_all.csv")));
}

TEST_F(CounterpartyFormTest, ListOpensTheCardAndHandsBackTheKey)
{
    grant(QStringLiteral("1028A/1028B/"));
    registerCardStandIn();
    addSample();
    qm_yhda list;
    // Shown so that the grid is laid out and the cell positions computed below can receive real
    // mouse clicks.
    list.show();
    auto *grid = child<platform::FlexGrid>(list, QStringLiteral("M"));
    // Row 2 is 0001000002, the supplier whose name the question must end with.
    grid->setCurrentCell(2, 1);

    // The modify button asks first, and No has to keep the card closed.
    shown().expectAnswer(platform::Answer::No);
    clickTool(list, QStringLiteral("修改"));
    EXPECT_TRUE(cardKeys.isEmpty());
    EXPECT_EQ(takeMessages(), QStringList{u(kNameChangeQuestion) + QStringLiteral("乙钢厂")});

    const QPoint cell = grid->visualItemRect(grid->item(1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(cardKeys, QStringList{QStringLiteral("0001000001")});
    EXPECT_EQ(shell::app().currentDocKey, QStringLiteral("0001000001"));

    // The same card serves for adding: the add-mode key takes the place of a code, and it is still
    // there after the card has closed.
    clickTool(list, QStringLiteral("增加"));
    EXPECT_EQ(cardKeys.last(), u(kAddModeKey));
    EXPECT_EQ(shell::app().currentDocKey, u(kAddModeKey));

    // Without the rights the buttons refuse; the double click needs none.
    grant(QString());
    // Drops the questions collected so far, so that only the two refusals are compared.
    takeMessages();
    clickTool(list, QStringLiteral("增加"));
    clickTool(list, QStringLiteral("修改"));
    EXPECT_EQ(takeMessages(), (QStringList{u(kRefusal), u(kRefusal)}));
    EXPECT_EQ(cardKeys.size(), 2);

    // An empty grid opens nothing.
    grant(QStringLiteral("1028B/1028C/"));
    child<QLineEdit>(list, QStringLiteral("Text"))->setText(QStringLiteral("zzz"));
    QTest::keyClick(child<QLineEdit>(list, QStringLiteral("Text")), Qt::Key_Return);
    clickTool(list, QStringLiteral("修改"));
    EXPECT_TRUE(takeMessages().isEmpty());
    clickTool(list, QStringLiteral("导出"));
    EXPECT_EQ(takeMessages(), QStringList{u(kNoData)});
    EXPECT_EQ(cardKeys.size(), 2);
}

TEST_F(CounterpartyFormTest, ShownModallyTheListIsAPickerThatHandsBackACode)
{
    registerCardStandIn();
    // Registered as modeless, the way the list normally opens. The mode passed to open below
    // overrides that for this one call.
    shell::FormRegistry::instance().add(
        QStringLiteral("qm_yhda"), [](QWidget *parent) -> QWidget * { return new qm_yhda(parent); },
        shell::OpenMode::Modeless);
    addSample();
    // A value the list would never set itself, so the final check shows that the double click
    // changed it.
    shell::app().currentDocKey = QStringLiteral("earlier");
    // The user double-clicks the second supplier, then leaves the list with 退出.
    QTimer::singleShot(0, [this] {
        auto *list = qobject_cast<qm_yhda *>(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_yhda")));
        ASSERT_TRUE(list);
        auto *grid = list->findChild<platform::FlexGrid *>(QStringLiteral("M"));
        const QPoint cell = grid->visualItemRect(grid->item(2, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        // Leaving the list ends the modal loop and lets open return.
        clickTool(*list, QStringLiteral("退出"));
    });
    // A modal open gives back no form, since the list is already closed by then; the chosen code
    // is found in currentDocKey.
    EXPECT_EQ(shell::FormRegistry::instance().open(QStringLiteral("qm_yhda"), shell::OpenMode::Modal), nullptr);
    EXPECT_EQ(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_yhda")), nullptr);
    EXPECT_EQ(shell::app().currentDocKey, QStringLiteral("0001000002"));
    // The double click still opens the card as usual, in addition to handing the code back.
    EXPECT_EQ(cardKeys, QStringList{QStringLiteral("0001000002")});
}

TEST_F(CounterpartyFormTest, ListDeletesTheClickedCounterpartyUnlessDocumentsNameIt)
{
    grant(QStringLiteral("1028D/"));
    addSample();
    // The invoice refers to the supplier by name, not by code, so the check before a delete has to
    // look the name up.
    conn().execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, gys) values ('FJ0001000000000', '乙钢厂')"));
    qm_yhda list;
    list.show();
    auto *grid = child<platform::FlexGrid>(list, QStringLiteral("M"));
    auto *code = child<QLineEdit>(list, QStringLiteral("Text1"));

    // Rows are listed, but none has been clicked, so the code box is empty and there is nothing to
    // delete.
    clickTool(list, QStringLiteral("删除"));
    EXPECT_EQ(takeMessages(), QStringList{u(kPickRowToDelete)});

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(2, 1)).center());
    EXPECT_EQ(code->text(), QStringLiteral("0001000002"));
    clickTool(list, QStringLiteral("删除"));
    const QStringList refused = takeMessages();
    // An assertion, because the two reads below need both entries: first the question, answered
    // with yes by default, then the refusal with the number of documents.
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused.at(0), delete_question(QStringLiteral("0001000002")));
    EXPECT_EQ(refused.at(1), QStringLiteral("用户“乙钢厂”已发生了单据（采购发票：1条），不能删除！"));
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码='0001000002'")), 1);
    // The code box is cleared after each attempt, so a repeated click on delete cannot hit the
    // same row without a new choice.
    EXPECT_EQ(code->text(), QString());

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 1)).center());
    // Holds for one question only. The next delete is answered with yes again, without anything
    // being set.
    shown().expectAnswer(platform::Answer::No);
    clickTool(list, QStringLiteral("删除"));
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码='0001000001'")), 1);
    EXPECT_EQ(code->text(), QString());

    // Clicked again because the declined attempt emptied the code box.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 1)).center());
    takeMessages();
    clickTool(list, QStringLiteral("删除"));
    EXPECT_EQ(takeMessages(), QStringList{delete_question(QStringLiteral("0001000001"))});
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda where 用户编码='0001000001'")), 0);
    // The grid was reloaded after the delete, without a new search.
    EXPECT_EQ(column(*grid, 2), QStringList{QStringLiteral("0001000002")});

    grant(QStringLiteral("1028A/"));
    clickTool(list, QStringLiteral("删除"));
    EXPECT_EQ(takeMessages(), QStringList{u(kRefusal)});
}

TEST_F(CounterpartyFormTest, ListExportsItsGrid)
{
    addSample();
    qm_yhda list;
    // Given without an extension; the export adds .xlsx itself.
    const QString file = QDir(home->path()).filePath(QStringLiteral("客户"));
    shown().expectFile(file);
    clickTool(list, QStringLiteral("导出"));
    EXPECT_EQ(takeMessages(), QStringList{u(kRefusal)});
    // The right is checked before anything is written, so the refused click must leave no file
    // behind.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".xlsx")));

    grant(QStringLiteral("1028C/"));
    clickTool(list, QStringLiteral("导出"));
    EXPECT_EQ(takeMessages(), QStringList{u(kExported)});
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".xlsx")));
}

} // namespace
