/*
 * Checks that ODBC data source records written to a file-backed registry land under the root
 * chosen by the family flag, read back field by field, and are classed as Access or server
 * records. Each fixture test points XDG_CONFIG_HOME at its own temporary directory and drops the
 * registry cache before and after, so no test sees another's keys. Expected values are built as
 * raw type-and-bytes pairs, which lets the stored form be compared apart from the reader. The last
 * test covers the platform id and how an override ranks against the environment.
 */
#include "platform/datasource.h"
#include "platform/osversion.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "scripted_prompt.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Sets an environment variable for one scope and puts the earlier state back on destruction. The
// name pointer is kept, not copied, so it must outlive the object; string literals do.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name_, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    // Needed beside old_ because qgetenv returns an empty array both for an unset variable and for
    // one set to nothing.
    bool had_;
    QByteArray old_;
};

class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Members are built before SetUp runs, so the variable already points at the temporary
        // directory when the cache is dropped, and the next access loads from there.
        reset_registry_cache();
    }
    void TearDown() override { reset_registry_cache(); }

    // Declaration order matters: xdg takes its value from tmp, and reverse destruction restores
    // the variable before the directory is deleted.
    QTemporaryDir tmp;
    ScopedEnv xdg{"XDG_CONFIG_HOME", QFile::encodeName(tmp.path())};
    ScopedPrompt shown;
};

const QString kCurrentUser = "HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI";
const QString kDefaultUser = "HKEY_USERS\\.DEFAULT\\Software\\ODBC\\ODBC.INI";

std::pair<int, QByteArray> sz(const QString &text)
{
    return {REG_SZ, text.toUtf8()};
}

// Builds the four bytes lowest first, so 25 becomes 19 00 00 00 in hex. The cast to unsigned keeps
// the shifts free of sign extension for negative values.
std::pair<int, QByteArray> dw(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((static_cast<quint32>(v) >> (8 * i)) & 0xff);
    return {REG_DWORD, b};
}

struct Family {
    const char *flag;
    QString root;   // where the record must land
    QString other;  // where it must not
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Family; it makes a failing parameter readable.
void PrintTo(const Family &f, std::ostream *os)
{
    *os << '"' << f.flag << "\" -> " << f.root.toStdString();
}

class DataSourceFamilyTest : public DataSourceTest, public ::testing::WithParamInterface<Family> {};

} // namespace

TEST_P(DataSourceFamilyTest, AccessRecordUnderTheFamilyRoot)
{
    const Family f = GetParam();
    // The list key must exist beforehand for the entry checked below to appear;
    // FreshStoreGetsNoListEntry shows that writing a record does not create it.
    reg_create_key_path(f.root + "\\ODBC Data Sources");
    write_access_data_source("vq", "/srv/trevanta/work/vq_datax.dat", "/srv/trevanta/work/temp.mdw", f.flag);

    const QString key = f.root + "\\vq";
    const struct {
        const char *name;
        std::pair<int, QByteArray> stored;
    } values[] = {
        {"DBQ", sz("/srv/trevanta/work/vq_datax.dat")},
        {"Driver", sz("C:\\WINDOWS\\SYSTEM\\odbcjt32.dll")},
        {"FIL", sz("MS Access;")},
        {"UID", sz("")},
        {"DriverID", dw(25)},
        {"SafeTransactions", dw(0)},
        {"systemdb", sz("/srv/trevanta/work/temp.mdw")},
    };
    // Compares type as well as bytes, so a number stored as text would fail here even if the
    // reader accepted it.
    for (const auto &v : values)
        EXPECT_EQ(reg_raw_value(key, v.name), v.stored) << v.name;
    EXPECT_EQ(reg_raw_value(f.root + "\\ODBC Data Sources", "vq"), sz("Microsoft Access Driver (*.mdb)"));
    EXPECT_FALSE(reg_key_exists(f.other + "\\vq"));
    EXPECT_TRUE(shown->shown.isEmpty());

    const std::optional<DataSourceRecord> r = read_data_source("vq", f.flag);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "vq");
    EXPECT_EQ(r->dbq, "/srv/trevanta/work/vq_datax.dat");
    EXPECT_EQ(r->driver, "C:\\WINDOWS\\SYSTEM\\odbcjt32.dll");
    EXPECT_EQ(r->fil, "MS Access;");
    EXPECT_EQ(r->uid, "");
    EXPECT_EQ(r->systemdb, "/srv/trevanta/work/temp.mdw");
    EXPECT_EQ(r->driverId, 25);
    EXPECT_EQ(r->safeTransactions, 0);
    EXPECT_TRUE(r->isAccess());
    EXPECT_FALSE(r->isServer());
    EXPECT_EQ(data_source_dbq("vq", f.flag), "/srv/trevanta/work/vq_datax.dat");

    // Rewriting (the options dialog, the repair) replaces the account-set choice.
    write_access_data_source("vq", "/srv/trevanta/work/N20020101.dat", "/srv/trevanta/work/temp.mdw", f.flag);
    // Without this the second path could be answered from memory; after it, the value has to come
    // from what was saved.
    reset_registry_cache();
    EXPECT_EQ(data_source_dbq("vq", f.flag), "/srv/trevanta/work/N20020101.dat");
}

INSTANTIATE_TEST_SUITE_P(Families, DataSourceFamilyTest,
                         ::testing::Values(Family{"A", kDefaultUser, kCurrentUser},
                                           Family{"B", kCurrentUser, kDefaultUser},
                                           Family{"", kCurrentUser, kDefaultUser}),
                         [](const auto &info) {
                             // Test name suffixes must not be empty, so the blank flag is given a
                             // word: the suffixes are A, B and Empty.
                             return std::string(*info.param.flag ? info.param.flag : "Empty");
                         });

TEST_F(DataSourceTest, FreshStoreGetsNoListEntry)
{
    write_access_data_source("vq", "/p/work/vq_datax.dat", "/p/work/temp.mdw", "B");
    EXPECT_TRUE(reg_key_exists(kCurrentUser + "\\vq"));
    EXPECT_FALSE(reg_key_exists(kCurrentUser + "\\ODBC Data Sources"));
    EXPECT_TRUE(read_data_source("vq", "B"));
}

TEST_F(DataSourceTest, MissingRecord)
{
    // Gives the root a real neighbouring key, so the lookups below fail for want of the record
    // itself, and the name with ".." starts from a key that exists.
    reg_create_key_path(kCurrentUser + "\\other");
    EXPECT_FALSE(read_data_source("vq", "B"));
    EXPECT_FALSE(read_data_source("vq", "A"));
    EXPECT_EQ(data_source_dbq("vq", "B"), "");
    EXPECT_EQ(data_source_dbq("vq", "A"), "");
    // A name that would step into another key is no data source.
    EXPECT_FALSE(read_data_source("other\\..", "B"));
    write_access_data_source("x\\y", "/d.dat", "/s.mdw", "B");
    EXPECT_FALSE(reg_key_exists(kCurrentUser + "\\x"));
}

// The main window reads DBQ only under its own family's root, while the
// connection finds the record under either.
TEST_F(DataSourceTest, ReadFallsBackToTheOtherRoot)
{
    write_access_data_source("vq", "/nine/x.dat", "/nine/s.mdw", "A");
    const std::optional<DataSourceRecord> r = read_data_source("vq", "B");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dbq, "/nine/x.dat");
    EXPECT_EQ(data_source_dbq("vq", "B"), "");
    EXPECT_EQ(data_source_dbq("vq", "A"), "/nine/x.dat");

    // Now both roots hold a "vq", and each flag must prefer its own: A still gives /nine/x.dat
    // while B stops falling back and gives /nt/y.dat.
    write_access_data_source("vq", "/nt/y.dat", "/nt/s.mdw", "B");
    EXPECT_EQ(read_data_source("vq", "A")->dbq, "/nine/x.dat");
    EXPECT_EQ(read_data_source("vq", "B")->dbq, "/nt/y.dat");
}

TEST_F(DataSourceTest, ChineseDbqSurvivesAFreshLoad)
{
    // Mixes non-ASCII characters with a space, so both the value encoding and the parsing of the
    // saved file are exercised.
    const QString dbq = "/home/用户/金属贸易/账套 2002/vq_datax.dat";
    write_access_data_source("vq", dbq, "/home/用户/temp.mdw", "A");
    reset_registry_cache();
    EXPECT_EQ(data_source_dbq("vq", "A"), dbq);
    EXPECT_EQ(read_data_source("vq", "A")->systemdb, "/home/用户/temp.mdw");
}

TEST_F(DataSourceTest, ServerAndAccessRecords)
{
    // Empty strings and nullopt mean the value is not written at all. The rows fix the rules: the
    // driver file name matches in either case and with or without a path, FIL alone is enough for
    // Access, Access wins over a named server, and a record with neither mark is neither kind.
    struct Case {
        const char *what;
        QString driver, fil, server;
        std::optional<qint32> portDword;
        QString portText;
        bool access, isServer;
        // Expected port after reading: taken from a number or from text ("15432" gives 15432), and
        // 0 when none is stored.
        int port;
    } cases[] = {
        {"server, port as number", "", "", "127.0.0.1", 5432, "", false, true, 5432},
        {"server, port as text", "", "", "db.local", std::nullopt, "15432", false, true, 15432},
        {"server, no port", "", "", "db.local", std::nullopt, "", false, true, 0},
        {"driver in capitals", "C:\\WINNT\\SYSTEM32\\ODBCJT32.DLL", "", "", std::nullopt, "", true, false, 0},
        {"access by FIL only", "other.dll", "MS Access;", "", std::nullopt, "", true, false, 0},
        {"access record naming a server", "odbcjt32.dll", "", "db.local", std::nullopt, "", true, false, 0},
        {"neither", "other.dll", "dBase;", "", std::nullopt, "", false, false, 0},
    };
    for (const Case &c : cases) {
        reset_registry_cache();
        // The file goes as well as the cache, because a case writes only its non-empty fields and
        // a Driver or Server left by the previous row would change the result.
        QFile::remove(registry_file());
        const QString key = kCurrentUser + "\\ex1";
        reg_create_key_path(key);
        if (!c.driver.isEmpty())
            reg_set_string(key, "Driver", c.driver);
        if (!c.fil.isEmpty())
            reg_set_string(key, "FIL", c.fil);
        if (!c.server.isEmpty()) {
            reg_set_string(key, "Server", c.server);
            reg_set_string(key, "Database", "orbane");
        }
        if (c.portDword)
            reg_set_dword(key, "Port", *c.portDword);
        if (!c.portText.isEmpty())
            reg_set_string(key, "Port", c.portText);

        // Called without a flag, which must find a record under the current user's root.
        const std::optional<DataSourceRecord> r = read_data_source("ex1");
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->isAccess(), c.access) << c.what;
        EXPECT_EQ(r->isServer(), c.isServer) << c.what;
        EXPECT_EQ(r->port, c.port) << c.what;
        EXPECT_EQ(r->server, c.server) << c.what;
        EXPECT_EQ(r->database, c.server.isEmpty() ? "" : "orbane") << c.what;
    }
}

TEST(OsVersion, NtUnlessToldOtherwise)
{
    // The override is shared by the whole process, so one left by another test would hide the
    // environment values tried here.
    clear_os_platform_id_for_tests();
    {
        ScopedEnv unset("TREVANTA_OS_PLATFORM_ID", "");
        EXPECT_EQ(os_platform_id(), 2);
    }
    // Built after the inner scope has closed, so the two guards on the same variable nest properly
    // and each restores what it found.
    ScopedEnv nine("TREVANTA_OS_PLATFORM_ID", "1");
    EXPECT_EQ(os_platform_id(), 1);
    // The override beats the environment: 7 is returned although the variable says 1, and clearing
    // it brings 1 back.
    set_os_platform_id_for_tests(7);
    EXPECT_EQ(os_platform_id(), 7);
    clear_os_platform_id_for_tests();
    EXPECT_EQ(os_platform_id(), 1);
}
