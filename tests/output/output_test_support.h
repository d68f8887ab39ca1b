#pragma once
// Shared by the output tests: a temporary program folder with a signed-in
// user and a scripted prompt, and readers of the files the output writes.
#include "support/account_set_fixture.h"

#include "shell/appstate.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace outputtest {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        prompt = std::make_unique<ScopedPrompt>();
        shell::app().reset();
        auto &login = shell::app().login;
        login.userName = QStringLiteral("张三");
        login.userNumber = QStringLiteral("007");
        login.orgCode = QStringLiteral("0001");
        login.orgName = QStringLiteral("总公司");
    }
    void TearDown() override
    {
        shell::app().reset();
        prompt.reset();
        home.reset();
    }
    ScriptedPrompt &shown() { return prompt->get(); }

    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<ScopedPrompt> prompt;
};

// Standard output of a program, or "" when it did not run to a normal end.
inline QString run_tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace outputtest
