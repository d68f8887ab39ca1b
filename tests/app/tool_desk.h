#pragma once
// A new desk as the installed program finds it: the shipped template and
// settings in the program folder, the default set made by
// trevanta-accountset init-default with the administrator's password given,
// and data source vq as the first start's repair writes it.
#include "platform/inifile.h"
#include "platform/paths.h"
#include "shell/sets/accountset.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace apptest {

inline const QString kBuild = QStringLiteral(TREVANTA_BUILD_DIR);

inline void make_desk_with_the_tool(const QString &folder, const QString &adminPassword)
{
    QDir(folder).mkpath(QStringLiteral("Template"));
    ASSERT_TRUE(QFile::copy(kBuild + QStringLiteral("/defaults.ini"), folder + QStringLiteral("/defaults.ini")));
    ASSERT_TRUE(QFile::copy(kBuild + QStringLiteral("/Template/vq_data.dat"),
                            folder + QStringLiteral("/Template/vq_data.dat")));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TREVANTA_ADMIN_PASSWORD"), adminPassword);
    tool.setProcessEnvironment(env);
    tool.start(kBuild + QStringLiteral("/trevanta-accountset"), {QStringLiteral("init-default")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // As the first start leaves the desk: its settings key, then the repair.
    shell::create_settings_key();
    shell::repair_data_source();
}

// The print program's hand-off as a print form writes it: a purchase order
// of the desk's set.
inline void hand_off_a_purchase_order()
{
    ASSERT_TRUE(platform::write_print_locator());
    ASSERT_TRUE(platform::write_ini_file(platform::program_folder() + QStringLiteral("/tmp/tmp.ini"), QStringLiteral("jfn"),
                                         {{QStringLiteral("cgDH"), QStringLiteral("P000100000001")},
                                          {QStringLiteral("DW"), QStringLiteral("总公司")},
                                          {QStringLiteral("WW"), QStringLiteral("vq")},
                                          {QStringLiteral("RY"), QStringLiteral("系统管理员")}}));
}

} // namespace apptest
