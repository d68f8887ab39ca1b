#pragma once
// What the master-data window tests share: a signed-in user with chosen
// rights, the prompt's record, and clicks on toolbar buttons and named controls.
#include "account_set_fixture.h"

#include "shell/appstate.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QPushButton>
#include <QToolBar>
#include <gtest/gtest.h>

namespace mdtest {

inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}

inline constexpr const char *kRefusal = "你没有权限做此操作！";

class FormTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        shell::FormRegistry::instance().clear();
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }

    // Signs the default user in again with these rights.
    void grant(const QString &rights)
    {
        signIn(QStringLiteral("张三"), QStringLiteral("007"), QStringLiteral("0001"), QStringLiteral("总公司"), rights);
    }

    ScriptedPrompt &shown() { return prompt->get(); }
    // Texts of the message boxes shown since the last call.
    QStringList takeMessages()
    {
        QStringList out;
        for (const auto &s : shown().shown)
            if (s.kind == ScriptedPrompt::Shown::Message)
                out.append(s.text);
        shown().shown.clear();
        return out;
    }

    static void clickTool(QWidget &form, const QString &text)
    {
        auto *bar = form.findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        ASSERT_TRUE(bar);
        for (QAction *a : bar->actions()) {
            if (a->text() == text) {
                a->trigger();
                return;
            }
        }
        FAIL() << "no toolbar button " << text.toStdString();
    }

    template <class W>
    static W *child(QWidget &form, const QString &name)
    {
        W *w = form.findChild<W *>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }

    static void click(QWidget &form, const QString &buttonName)
    {
        if (auto *b = child<QPushButton>(form, buttonName))
            b->click();
    }
};

} // namespace mdtest
