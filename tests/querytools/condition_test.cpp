// The condition grammar on its own: what it accepts and the SQL it makes,
// what it refuses.
#include "querytools/condition.h"

#include <gtest/gtest.h>

using namespace querytools;

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

const QList<SourceColumn> kColumns{{u8("进货号"), ColumnKind::Text},
                                   {u8("供应商"), ColumnKind::Text},
                                   {u8("入库数量"), ColumnKind::Number},
                                   {u8("入库日期"), ColumnKind::Text},
                                   {u8("ID"), ColumnKind::Number},
                                   {u8("备注"), ColumnKind::Text}};

struct Accepted {
    const char *text;
    const char *where;
    const char *order;
    QVariantList params;
    bool leadingOrder = false;
};

TEST(ConditionGrammar, AcceptedConditionsBecomeQuotedNamesAndBoundValues)
{
    const Accepted cases[] = {
        {"", "", "", {}},
        {"   ", "", "", {}},
        {"供应商 = '宝钢'", R"("供应商" = ?)", "", {u8("宝钢")}},
        // As the choosers compose it: blanks, trim() around a date column.
        {"  供应商  =  '宝钢'  and  trim(入库日期)  >=  '2024-01-01'", R"("供应商" = ? and "入库日期" >= ?)", "",
         {u8("宝钢"), u8("2024-01-01")}},
        // A number column reads its value as a number, quoted or not.
        {"入库数量 > ' 5 '", R"("入库数量" > ?)", "", {5.0}},
        {"入库数量>=-2.5", R"("入库数量" >= ?)", "", {-2.5}},
        {"'宝钢' = 供应商", R"(? = "供应商")", "", {u8("宝钢")}},
        // Digits against a text column stay text.
        {"进货号 = 123", R"("进货号" = ?)", "", {u8("123")}},
        {"供应商 LIKE '宝%' or 供应商 not like '_钢'", R"("供应商" like ? or "供应商" not like ?)", "",
         {u8("宝%"), u8("_钢")}},
        {"not (供应商 = 'a' or 供应商 != 'b') AND 入库数量 <> 0",
         R"(not (("供应商" = ? or "供应商" <> ?)) and "入库数量" <> ?)", "", {u8("a"), u8("b"), 0.0}},
        {"供应商 is null or 备注 IS NOT NULL", R"("供应商" is null or "备注" is not null)", "", {}},
        {"id = 3 and \"供应商\" = 'x'", R"("ID" = ? and "供应商" = ?)", "", {3.0, u8("x")}},
        {"备注 = 'O''Brien'", R"("备注" = ?)", "", {u8("O'Brien")}},
        {"供应商 = 进货号", R"("供应商" = "进货号")", "", {}},
        {"trim(trim(供应商)) = 'a'", R"("供应商" = ?)", "", {u8("a")}},
        {"供应商 = 'a' order by 进货号 DESC, 入库数量", R"("供应商" = ?)", R"("进货号" desc, "入库数量")", {u8("a")}},
        {"order by 入库数量 desc", "", R"("入库数量" desc)", {}, true},
    };
    for (const Accepted &c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        const auto parsed = parse_condition(u8(c.text), kColumns, {.leadingOrder = c.leadingOrder}, &why);
        ASSERT_TRUE(parsed.has_value()) << why.toStdString();
        EXPECT_EQ(parsed->where, u8(c.where));
        EXPECT_EQ(parsed->orderBy, u8(c.order));
        EXPECT_EQ(parsed->params, c.params);
    }
}

TEST(ConditionGrammar, AnythingElseIsRefused)
{
    const struct {
        const char *text;
        bool leadingOrder;
    } cases[] = {
        {"1=0 union select login,人员暗码 from t_rybm", false},
        {"供应商 = 'a' union select login from t_rybm", false},
        {"供应商 = 'a'; delete from c_jh", false},
        {"供应商 = 'a' -- and 1=1", false},
        {"供应商 = 'a' /* x */", false},
        {"人员暗码 = 'x'", false},                                   // not an offered column
        {"进货号 in (select 进货号 from c_jh)", false},              // a subquery
        {"供应商 = (select login from t_rybm)", false},
        {"upper(供应商) = 'A'", false},                              // functions other than trim
        {"入库数量 > 'abc'", false},                                  // not a number
        {"入库数量 > 'inf'", false},
        {"入库数量 > 1e5", false},
        {"入库数量 like '1%'", false},                                // like on a number
        {"入库数量 = 供应商", false},                                 // a number against text
        {"'a' = 'a'", false},                                         // no column at all
        {"供应商 = 'unterminated", false},
        {"供应商 = 'a' or", false},
        {"供应商 == 'a'", false},
        {"供应商 is 'a'", false},
        {"order by 进货号", false},                                    // only the ad-hoc query sorts alone
        {"ORDER BY 进货号", true},                                     // and only with its own lower-case word
        {"供应商 = 'a' order 进货号", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse_condition(u8(c.text), kColumns, {.leadingOrder = c.leadingOrder}).has_value());
    }
}

TEST(ConditionGrammar, NestingAndLengthAreBoundedWithoutExhaustingTheStack)
{
    const QString test = u8("供应商 = 'a'");
    EXPECT_TRUE(parse_condition(QString(10, u'(') + test + QString(10, u')'), kColumns).has_value());
    EXPECT_FALSE(parse_condition(QString(100000, u'(') + test + QString(100000, u')'), kColumns).has_value());
    EXPECT_FALSE(parse_condition(u8("not ").repeated(100000) + test, kColumns).has_value());
    // trim( ) is read without recursion: any depth of it is the column.
    const auto trimmed = parse_condition(u8("trim(").repeated(10000) + u8("供应商") + QString(10000, u')') + u8(" = 'a'"),
                                         kColumns);
    ASSERT_TRUE(trimmed.has_value());
    EXPECT_EQ(trimmed->where, u8(R"("供应商" = ?)"));
    // Values are bound one by one, up to a number the drivers take.
    QStringList tests;
    for (int i = 0; i <= kMaxValues; ++i)
        tests << u8("入库数量 = %1").arg(i);
    EXPECT_FALSE(parse_condition(tests.join(u8(" or ")), kColumns).has_value());
    tests.removeLast();
    EXPECT_TRUE(parse_condition(tests.join(u8(" or ")), kColumns).has_value());
}

TEST(ConditionGrammar, ChoosersComposeWhatTheGrammarReadsBack)
{
    QString text = chooser_text(Chooser::Column, u8("入库日期"), true) + chooser_text(Chooser::Operator, u8(">="), true)
                   + chooser_text(Chooser::Value, u8("2024-01-01"), true)
                   + chooser_text(Chooser::Connector, u8("and"), true)
                   + chooser_text(Chooser::Column, u8("备注"), true) + chooser_text(Chooser::Operator, u8("="), true)
                   + chooser_text(Chooser::Value, u8("O'Brien"), true);
    EXPECT_EQ(text, u8("  trim(入库日期)  >=  '2024-01-01'  and  备注  =  'O''Brien'"));
    const auto parsed = parse_condition(text, kColumns);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->params, (QVariantList{u8("2024-01-01"), u8("O'Brien")}));
    // The filter dialog leaves date columns as they are; an empty value is two quotes.
    EXPECT_EQ(chooser_text(Chooser::Column, u8("入库日期"), false), u8("  入库日期"));
    EXPECT_EQ(chooser_text(Chooser::Value, QString(), false), u8("  ''"));
}

} // namespace
