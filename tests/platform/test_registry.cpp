/*
 * Checks a registry in the Windows style that is kept as text in registry.ini under the config
 * directory, together with the path helpers that decide where files live. Two families of calls
 * meet in that one store: one takes a root handle plus a subkey, the other a full path as text,
 * and several tests write through one and read through the other. The fixture points
 * XDG_CONFIG_HOME at a temporary folder and drops the cached store before and after each of its
 * tests, so nothing leaks between them. Where a test is about what reached the disk, it resets the
 * cache or reads the file itself before comparing.
 */
#include "platform/paths.h"
#include "platform/registry.h"
#include "scripted_prompt.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    // The old state is read in the initializer list, before the body overwrites the variable. The
    // name is kept as a bare pointer, so it must outlive the object; the callers here pass string
    // literals.
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name_, value);
    }
    ~ScopedEnv()
    {
        // A variable that was unset is removed again instead of being left empty, since the code
        // under test may tell the two apart.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

// Gives each test an empty store of its own. TearDown runs before the members are destroyed, so
// the cache is dropped while the temporary folder and the variable pointing at it are still in
// place.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a usable folder tmp.path() means nothing, so the test stops here before touching
        // any store.
        ASSERT_TRUE(tmp.isValid());
        reset_registry_cache();
    }
    void TearDown() override { reset_registry_cache(); }

    // Reads the file past the cache. A file that can't be opened gives an empty string, so a
    // caller that expects certain text in it fails rather than passes.
    QString readStoreFile() const
    {
        QFile f(registry_file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Must stay declared before xdg, whose initializer uses its path. Destruction runs the other
    // way round: the variable is put back first, then the folder is removed.
    QTemporaryDir tmp;
    ScopedEnv xdg{"XDG_CONFIG_HOME", QFile::encodeName(tmp.path())};
    // Tests look at shown->shown to tell whether a call put up a message and what it said.
    ScopedPrompt shown;
};

// The same key in the two forms the calls take: here the subkey that goes with HKEY_CURRENT_USER
// as a handle, below the full path with the root's name in front.
const QString kSettings = QStringLiteral("Software\\vq_ob\\ob2002");
const QString kSettingsPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\vq_ob\\ob2002");

// Gives the four bytes of a REG_DWORD, lowest first: 300 is 0x12c and becomes 2c 01 00 00. The
// cast to unsigned keeps the shifts free of sign extension, so -1 gives four ff bytes.
QByteArray dword(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((static_cast<quint32>(v) >> (8 * i)) & 0xff);
    return b;
}

// Stores bytes as they are under any type, which lets a test set up data that the converting calls
// would not write, such as a REG_DWORD of two bytes. The key is created first because opening does
// not create it. A failed ASSERT leaves only this helper, and the calling test goes on.
void plant(const QString &fullPath, const QString &name, int type, const QByteArray &data)
{
    reg_create_key_path(fullPath);
    HKEY root = 0;
    QString sub;
    ASSERT_TRUE(split_key_path(fullPath, root, sub));
    HKEY key = 0;
    ASSERT_EQ(reg_open_key(root, sub, key), ERROR_SUCCESS);
    ASSERT_EQ(reg_set_raw(key, name, type, data), ERROR_SUCCESS);
    reg_close_key(key);
}

} // namespace

TEST_F(RegistryTest, StoreLivesInTheConfigDirectory)
{
    EXPECT_EQ(config_dir(), tmp.path() + "/trevanta");
    EXPECT_EQ(registry_file(), tmp.path() + "/trevanta/registry.ini");
    EXPECT_EQ(print_locator_file(), tmp.path() + "/trevanta/kqm.ini");
    // Creating a key must reach the disk at once; no flush or close comes between this call and
    // the check for the file.
    reg_create_key_path(kSettingsPath);
    EXPECT_TRUE(QFile::exists(registry_file()));

    // An XDG_CONFIG_HOME that is set but empty counts as not set, so the directory falls back to
    // .config under HOME. Both overrides end before the fixture's own one.
    ScopedEnv noXdg("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", QFile::encodeName(tmp.path() + "/home"));
    EXPECT_EQ(config_dir(), tmp.path() + "/home/.config/trevanta");
    // Nothing in the test makes this folder, so asking for the config directory must have created
    // it.
    EXPECT_TRUE(QFileInfo(config_dir()).isDir());
}

TEST(PlatformPaths, ProgramFolderAndWindowsPieces)
{
    {
        // The trailing slash has to go, because a converted Windows piece brings its own leading
        // one: "/opt/trevanta" and "/work/vq_datax.dat" join with a single slash.
        ScopedEnv home("TREVANTA_HOME", "/opt/trevanta/");
        EXPECT_EQ(program_folder(), "/opt/trevanta");
        EXPECT_EQ(program_folder() + native_path("\\work\\vq_datax.dat"), "/opt/trevanta/work/vq_datax.dat");
        // One folder for everything, shipped files included.
        EXPECT_EQ(shipped_folder(), "/opt/trevanta");
        EXPECT_EQ(desk_settings_file(), "/opt/trevanta/defaults.ini");
        EXPECT_EQ(print_program_file(), "/opt/trevanta/print/print");
    }
    // Set but empty means no choice was made: the program must still find some folder, again
    // without a slash at its end.
    ScopedEnv empty("TREVANTA_HOME", "");
    EXPECT_FALSE(program_folder().isEmpty());
    EXPECT_FALSE(program_folder().endsWith('/'));
    // The build folder is no installed tree: it is one folder too.
    EXPECT_TRUE(installed_prefix().isEmpty());
    EXPECT_EQ(shipped_folder(), program_folder());
    EXPECT_EQ(desk_settings_file(), program_folder() + "/defaults.ini");
    EXPECT_EQ(print_program_file(), program_folder() + "/print/print");
}

// The stored type decides the type of the QVariant that comes back: REG_SZ gives a string,
// REG_DWORD an int. Callers that saved 12.5 as REG_SZ therefore get the text "12.5" and must
// convert it themselves.
TEST_F(RegistryTest, GetSettingGivesTextOrInteger)
{
    reg_create_key(HKEY_CURRENT_USER, kSettings);
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "xver", "B", REG_SZ);
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "count", 25, REG_DWORD);
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "zl", 12.5, REG_SZ);

    const QVariant text = reg_get_setting(HKEY_CURRENT_USER, kSettings, "xver");
    EXPECT_EQ(text.typeId(), QMetaType::QString);
    EXPECT_EQ(text.toString(), "B");
    const QVariant number = reg_get_setting(HKEY_CURRENT_USER, kSettings, "count");
    EXPECT_EQ(number.typeId(), QMetaType::Int);
    EXPECT_EQ(number.toInt(), 25);
    // A number saved as text reads back as its text form.
    const QVariant zl = reg_get_setting(HKEY_CURRENT_USER, kSettings, "zl");
    EXPECT_EQ(zl.typeId(), QMetaType::QString);
    EXPECT_EQ(zl.toString(), "12.5");
}

TEST_F(RegistryTest, GetSettingIsEmptyForMissingOrUnsupported)
{
    // Both values exist, so each case below fails for the one reason its label names and not
    // because the key is empty.
    plant(kSettingsPath, "raw", REG_BINARY, QByteArray("\x01\x02", 2));
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "xver", "A", REG_SZ);
    struct Case {
        const char *what;
        HKEY root;
        QString subkey;
        QString name;
    } cases[] = {
        {"missing value", HKEY_CURRENT_USER, kSettings, "nothing"},
        {"missing key", HKEY_CURRENT_USER, "Software\\vq_ob\\missing", "xver"},
        {"same key under another root", HKEY_LOCAL_MACHINE, kSettings, "xver"},
        {"raw bytes", HKEY_CURRENT_USER, kSettings, "raw"},
        {"bad root handle", 0x1234, kSettings, "xver"},
    };
    // Failure shows only as an invalid QVariant; no status and no message tell a missing value
    // from an unsupported type.
    for (const Case &c : cases)
        EXPECT_FALSE(reg_get_setting(c.root, c.subkey, c.name).isValid()) << c.what;
    EXPECT_TRUE(shown->shown.isEmpty());
}

TEST_F(RegistryTest, ReadValueStatusAndUntouchedOutValue)
{
    // One value for each outcome: a type the reader does not convert, a REG_DWORD with two bytes
    // where four are needed, and plain text.
    plant(kSettingsPath, "raw", REG_BINARY, QByteArray("\xff", 1));
    plant(kSettingsPath, "short", REG_DWORD, QByteArray("\x01\x02", 2));
    plant(kSettingsPath, "text", REG_SZ, "abc");
    HKEY key = 0;
    ASSERT_EQ(reg_open_key(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    struct Case {
        QString name;
        long status;
        QVariant after;
    } cases[] = {
        {"raw", -1, QStringLiteral("before")},
        {"missing", ERROR_FILE_NOT_FOUND, QStringLiteral("before")},
        {"short", ERROR_INVALID_DATA, QStringLiteral("before")},
        {"TEXT", ERROR_SUCCESS, QStringLiteral("abc")},
    };
    for (const Case &c : cases) {
        // Filled beforehand so that a failed read which cleared or changed the out value would
        // show. "TEXT" succeeds against the stored "text" because names compare without case.
        QVariant value = QStringLiteral("before");
        EXPECT_EQ(reg_read_value(key, c.name, value), c.status) << c.name.toStdString();
        EXPECT_EQ(value, c.after) << c.name.toStdString();
    }
    reg_close_key(key);
}

TEST_F(RegistryTest, WriteValueConvertsToTheRequestedType)
{
    reg_create_key(HKEY_CURRENT_USER, kSettings);
    struct Case {
        QVariant value;
        int type;
        // Empty means that nothing may be stored. For REG_BINARY and type 11 the call still
        // returns ERROR_SUCCESS, so its status alone does not prove that a value was written.
        std::optional<std::pair<int, QByteArray>> stored;
    } cases[] = {
        {QStringLiteral("text"), REG_SZ, std::pair{REG_SZ, QByteArray("text")}},
        {42, REG_SZ, std::pair{REG_SZ, QByteArray("42")}},
        {QVariant(), REG_SZ, std::pair{REG_SZ, QByteArray()}},
        {25, REG_DWORD, std::pair{REG_DWORD, dword(25)}},
        {-1, REG_DWORD, std::pair{REG_DWORD, QByteArray("\xff\xff\xff\xff", 4)}},
        {QStringLiteral("300"), REG_DWORD, std::pair{REG_DWORD, dword(300)}},
        {2.5, REG_DWORD, std::pair{REG_DWORD, dword(2)}},
        {QStringLiteral("raw"), REG_BINARY, std::nullopt},
        {7, 11, std::nullopt},
    };
    HKEY key = 0;
    ASSERT_EQ(reg_open_key(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    int i = 0;
    for (const Case &c : cases) {
        // A fresh name for each case, v0, v1 and so on, so that a case expecting nothing can't
        // find what an earlier one stored.
        const QString name = QStringLiteral("v%1").arg(i++);
        EXPECT_EQ(reg_write_value(key, name, c.type, c.value), ERROR_SUCCESS) << name.toStdString();
        EXPECT_EQ(reg_raw_value(kSettingsPath, name), c.stored) << name.toStdString();
    }
    reg_close_key(key);
}

TEST_F(RegistryTest, SaveSettingNeverCreatesTheKey)
{
    // With the key missing, the save is dropped in silence, and neither the key nor its parent
    // appears. The identical call further down works once the key has been created.
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "xver", "B", REG_SZ);
    EXPECT_FALSE(reg_key_exists(kSettingsPath));
    EXPECT_FALSE(reg_key_exists("HKEY_CURRENT_USER\\Software\\vq_ob"));
    EXPECT_TRUE(shown->shown.isEmpty());

    reg_create_key(HKEY_CURRENT_USER, kSettings);
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "xver", "B", REG_SZ);
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, kSettings, "xver").toString(), "B");
}

// An exact match is needed: other case, a trailing blank or a subkey behind the name gives 0, the
// same as for an unknown or empty name.
TEST(RegistryPaths, RootNamesAreExact)
{
    struct Case {
        QString name;
        HKEY handle;
    } cases[] = {
        {"HKEY_CLASSES_ROOT", 0x80000000}, {"HKEY_CURRENT_USER", 0x80000001},
        {"HKEY_LOCAL_MACHINE", 0x80000002}, {"HKEY_USERS", 0x80000003},
        {"HKEY_PERFORMANCE_DATA", 0x80000004}, {"HKEY_CURRENT_CONFIG", 0x80000005},
        {"HKEY_DYN_DATA", 0x80000006}, {"hkey_users", 0}, {"HKEY_Users", 0},
        {"HKEY_USERS ", 0}, {"HKEY_USERS\\.DEFAULT", 0}, {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(root_key_of(c.name), c.handle) << c.name.toStdString();
}

// The split reports success even for a root it does not know, so callers must look at the root for
// 0. The text after the first backslash is still handed back, as "Software" is for HKEY_NOWHERE.
TEST_F(RegistryTest, SplitKeyPath)
{
    struct Case {
        QString path;
        HKEY root;
        QString subkey;
    } cases[] = {
        {"HKEY_USERS\\.DEFAULT\\Software\\ODBC\\ODBC.INI\\vq", HKEY_USERS, ".DEFAULT\\Software\\ODBC\\ODBC.INI\\vq"},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER, ""},
        {"HKEY_NOWHERE\\Software", 0, "Software"},
    };
    for (const Case &c : cases) {
        const QString before = c.path;
        // Starts at 1, which no case expects, so the unknown root shows that 0 is really written.
        HKEY root = 1;
        QString sub;
        EXPECT_TRUE(split_key_path(c.path, root, sub)) << c.path.toStdString();
        EXPECT_EQ(root, c.root) << c.path.toStdString();
        EXPECT_EQ(sub, c.subkey) << c.path.toStdString();
        EXPECT_EQ(c.path, before);
    }
    EXPECT_TRUE(shown->shown.isEmpty());
}

TEST_F(RegistryTest, SetStringWithTheRootAloneWritesUnderTheRoot)
{
    // A path without a backslash is valid and means the root itself. The handle family reaches the
    // same value with an empty subkey.
    reg_set_string("HKEY_CURRENT_USER", "top", "value");
    EXPECT_EQ(reg_raw_value("HKEY_CURRENT_USER", "top"), std::pair(REG_SZ, QByteArray("value")));
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, "", "top").toString(), "value");
}

// A rejected path shows the message once and changes nothing, also right after
// a call that used a valid path.
TEST_F(RegistryTest, RejectedPathShowsIncorrectFormatAndWritesNothing)
{
    const QString valid = "HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\vq";
    enum Op { SetString, SetDword, CreateKey };
    // Creating aims at a key that does not exist yet, so that a wrongly accepted path would leave
    // a "New" key for the last check to find.
    for (Op op : {SetString, SetDword, CreateKey}) {
        // Value writes aim at a key that exists, so only the rejection can stop them.
        const QString target = op == CreateKey ? valid + "New" : valid;
        // In turn: a backslash at the end, a root in lower case, no root at all, a root with
        // nothing after its backslash, and an empty path.
        const QString rejected[] = {
            target + "\\",
            target.toLower(),
            target.mid(QStringLiteral("HKEY_CURRENT_USER\\").size()),
            "HKEY_CURRENT_USER\\",
            "",
        };
        for (const QString &path : rejected) {
            const std::string label = std::to_string(op) + " [" + path.toStdString() + "]";
            // Each round starts from an empty store and an empty list of messages, then makes
            // valid calls first. If a rejected call reused their path, "first" would turn into
            // "second" or 2.
            reset_registry_cache();
            QFile::remove(registry_file());
            shown->shown.clear();
            reg_create_key_path(valid);
            reg_set_string(valid, "DBQ", "first");
            ASSERT_TRUE(shown->shown.isEmpty()) << label;

            switch (op) {
            case SetString: reg_set_string(path, "DBQ", "second"); break;
            case SetDword: reg_set_dword(path, "DBQ", 2); break;
            case CreateKey: reg_create_key_path(path); break;
            }
            // Has to be an ASSERT, since first() below needs an entry in the list.
            ASSERT_EQ(shown->shown.size(), 1) << label;
            const ScriptedPrompt::Shown &m = shown->shown.first();
            EXPECT_EQ(m.kind, ScriptedPrompt::Shown::Message) << label;
            EXPECT_EQ(m.text, "Incorrect Format:\n\n" + path) << label;
            EXPECT_EQ(m.title, "") << label;
            EXPECT_EQ(m.icon, Icon::None) << label;
            EXPECT_EQ(m.buttons, Buttons::Ok) << label;
            EXPECT_EQ(reg_raw_value(valid, "DBQ"), std::pair(REG_SZ, QByteArray("first"))) << label;
            // Catches a write that landed in the root, which "HKEY_CURRENT_USER\" could cause if
            // its last backslash were simply dropped.
            EXPECT_FALSE(reg_raw_value("HKEY_CURRENT_USER", "DBQ")) << label;
            EXPECT_FALSE(reg_key_exists(valid + "New")) << label;
        }
    }
}

// A path that is well formed but names no known root is ignored without a message.
// HKEY_Current_User falls in this group, while the wholly lower-case spelling in the test above is
// rejected with one.
TEST_F(RegistryTest, UnknownRootIsSilentAndWritesNothing)
{
    reg_create_key_path("HKEY_Current_User\\Software\\Odd");
    reg_set_string("HKEY_Current_User\\Software", "x", "y");
    reg_set_dword("HKEY_NOWHERE", "x", 1);
    EXPECT_TRUE(shown->shown.isEmpty());
    EXPECT_FALSE(reg_key_exists("HKEY_CURRENT_USER\\Software\\Odd"));
    EXPECT_FALSE(reg_key_exists("HKEY_CURRENT_USER\\Software"));
    EXPECT_FALSE(reg_raw_value("HKEY_CURRENT_USER", "x"));
}

TEST_F(RegistryTest, CreateKeyPathMakesEveryMissingLevel)
{
    const QString path = "HKEY_USERS\\.DEFAULT\\Software\\ODBC\\ODBC.INI\\vq";
    // Written before the key exists, so the value is lost; only creating the path makes the
    // levels.
    reg_set_string(path, "DBQ", "lost");
    EXPECT_FALSE(reg_key_exists(path)) << "a value write must not create its key";

    reg_create_key_path(path);
    for (const QString &level : QStringList{"HKEY_USERS\\.DEFAULT", "HKEY_USERS\\.DEFAULT\\Software",
                                 "HKEY_USERS\\.DEFAULT\\Software\\ODBC",
                                 "HKEY_USERS\\.DEFAULT\\Software\\ODBC\\ODBC.INI", path})
        EXPECT_TRUE(reg_key_exists(level)) << level.toStdString();
    // The same subkey under another root must stay missing, which shows that the root in the path
    // was honoured.
    EXPECT_FALSE(reg_key_exists("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\vq"));

    reg_set_string(path, "DBQ", "/data/vq.dat");
    reg_set_dword(path, "DriverID", 25);
    EXPECT_EQ(reg_raw_value(path, "DBQ"), std::pair(REG_SZ, QByteArray("/data/vq.dat")));
    EXPECT_EQ(reg_raw_value(path, "DriverID"), std::pair(REG_DWORD, dword(25)));
    // Creating it again keeps what it holds.
    reg_create_key_path(path);
    EXPECT_TRUE(reg_raw_value(path, "DBQ"));
}

TEST_F(RegistryTest, NamesCompareWithoutCaseButKeepTheirSpelling)
{
    // The first spelling of each level stays. The second call finds Software\ODBC despite its
    // lower case and adds only ODBC.INI, so the file shows the section with the earlier capitals.
    reg_create_key_path("HKEY_CURRENT_USER\\Software\\ODBC");
    reg_create_key_path("HKEY_CURRENT_USER\\software\\odbc\\ODBC.INI");
    // Looking up a key ignores case in the root as well, unlike the calls that write through a
    // path.
    EXPECT_TRUE(reg_key_exists("hkey_current_user\\SOFTWARE\\odbc\\odbc.ini"));
    reg_set_string("HKEY_CURRENT_USER\\SOFTWARE\\ODBC", "DBQ", "one");
    // Replaces the value "DBQ" rather than adding a second one: the data becomes "two" and the
    // name keeps its capitals in the file.
    reg_set_string("HKEY_CURRENT_USER\\Software\\ODBC", "dbq", "two");
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, "software\\ODBC", "Dbq").toString(), "two");

    const QString file = readStoreFile();
    EXPECT_TRUE(file.contains("[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI]")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"DBQ\"=")) << file.toStdString();
    EXPECT_FALSE(file.contains("\"dbq\"")) << file.toStdString();
}

TEST_F(RegistryTest, HandlesAreSmallAndEndWhenClosed)
{
    // Starts at 99 to show that a failed open sets the handle to 0 and leaves no stale number
    // behind.
    HKEY key = 99;
    EXPECT_EQ(reg_open_key(HKEY_CURRENT_USER, kSettings, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u);

    ASSERT_EQ(reg_create_key_ex(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    EXPECT_GT(key, 0u);
    // Handles of opened keys stay below 0x80000000, the lowest root, so one can't be mistaken for
    // a root key.
    EXPECT_LT(key, HKEY_CLASSES_ROOT);
    HKEY child = 0;
    ASSERT_EQ(reg_create_key_ex(key, "Child", child), ERROR_SUCCESS);
    EXPECT_NE(child, key);
    EXPECT_TRUE(reg_key_exists(kSettingsPath + "\\Child"));

    EXPECT_EQ(reg_close_key(key), ERROR_SUCCESS);
    // A closed handle is dead: closing it again or writing through it fails. The child opened from
    // it has a life of its own and still takes a write after its parent is closed.
    EXPECT_NE(reg_close_key(key), ERROR_SUCCESS);
    EXPECT_NE(reg_write_value(key, "late", REG_SZ, "x"), ERROR_SUCCESS);
    EXPECT_FALSE(reg_raw_value(kSettingsPath, "late"));
    EXPECT_EQ(reg_write_value(child, "fine", REG_SZ, "x"), ERROR_SUCCESS);
    reg_close_key(child);
}

// Every awkward text must come back unchanged from a fresh load of the file,
// as a value, as a value name and as a key name.
TEST_F(RegistryTest, AwkwardTextsSurviveAFreshLoad)
{
    // Holds characters that a line-based file could take for syntax: separators, comment signs,
    // brackets, quotes, escapes, line breaks and outer blanks. The control characters are joined
    // as QChar because a null inside a plain literal would end the text early.
    const QString texts[] = {
        "D:\\账套\\数据 2002\\vq_datax.dat",
        "a=b;c#d",
        "# not a comment",
        "; nor this",
        "[not a section]",
        "  leading and trailing  ",
        "two\nlines\r\nand\ttab",
        "\"quoted\" \\\"",
        "100% sure %41",
        "\\x41 \\n",
        QString("ctl") + QChar(1) + QChar(0x7f) + QChar(0) + "end",
        "hex(3):00",
        "全角！，。",
    };
    const QString base = "HKEY_CURRENT_USER\\Software\\Awkward";
    reg_create_key_path(base);
    int i = 0;
    for (const QString &t : texts) {
        // The number ties each text to its three uses: as the data of "v0", as a value name
        // holding "0", and as a key name whose unnamed value holds the text again. A backslash in
        // a text separates levels when it is used in a key path.
        const QString n = QString::number(i++);
        reg_set_string(base, "v" + n, t);
        reg_set_string(base, t, n);
        reg_create_key_path(base + "\\" + t);
        reg_set_string(base + "\\" + t, "", t);
    }
    // The length is given because the data starts with a null byte, where a plain C string would
    // end.
    plant(base, "blob", REG_BINARY, QByteArray("\x00\xff\n=", 4));
    // One byte is too short for this type, yet the store must bring it back as it was, neither
    // padded nor dropped.
    plant(base, "bad dword", REG_DWORD, QByteArray("\x01", 1));
    reg_set_string(base, "empty", "");

    // From here on the answers can come only from the file, so this covers both the writing and
    // the parsing.
    reset_registry_cache();
    i = 0;
    for (const QString &t : texts) {
        const QString n = QString::number(i++);
        EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, "Software\\Awkward", "v" + n).toString(), t) << n.toStdString();
        EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, "Software\\Awkward", t).toString(), n) << n.toStdString();
        EXPECT_EQ(reg_raw_value(base + "\\" + t, ""), std::pair(REG_SZ, t.toUtf8())) << n.toStdString();
    }
    EXPECT_EQ(reg_raw_value(base, "blob"), std::pair(REG_BINARY, QByteArray("\x00\xff\n=", 4)));
    EXPECT_EQ(reg_raw_value(base, "bad dword"), std::pair(REG_DWORD, QByteArray("\x01", 1)));
    EXPECT_EQ(reg_raw_value(base, "empty"), std::pair(REG_SZ, QByteArray()));
    // Chinese stays readable in the file.
    EXPECT_TRUE(readStoreFile().contains("D:\\\\账套\\\\数据 2002\\\\vq_datax.dat"));
}

// One key gets a value from each family, and both are read back after a reset. The raw bytes must
// be exactly the UTF-8 text.
TEST_F(RegistryTest, ChineseTextThroughBothFamilies)
{
    const QString dbq = "C:\\金属贸易\\账套\\vq_datax.dat";
    reg_create_key(HKEY_CURRENT_USER, kSettings);
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "path", dbq, REG_SZ);
    reg_set_string(kSettingsPath, "路径", dbq);
    reset_registry_cache();
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, kSettings, "path").toString(), dbq);
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, kSettings, "路径").toString(), dbq);
    EXPECT_EQ(reg_raw_value(kSettingsPath, "path")->second, dbq.toUtf8()) << "no terminating null";
}

// Another process (the print program, a second trevanta) may change the file.
TEST_F(RegistryTest, ChangesOnDiskAreSeenAndKept)
{
    reg_create_key(HKEY_CURRENT_USER, kSettings);
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "xver", "A", REG_SZ);
    // This read also makes sure the store is loaded before the file changes behind its back.
    ASSERT_EQ(reg_get_setting(HKEY_CURRENT_USER, kSettings, "xver").toString(), "A");

    QString text = readStoreFile();
    ASSERT_TRUE(text.contains("\"xver\"=sz:\"A\"")) << text.toStdString();
    // Turns one line into two, so the outside change both alters xver and adds zl.
    text.replace("\"xver\"=sz:\"A\"", "\"xver\"=sz:\"B\"\n\"zl\"=sz:\"5\"");
    // QSaveFile writes to a temporary file and puts it in place on commit, so the store meets a
    // replaced file and not one edited in place.
    QSaveFile out(registry_file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    ASSERT_TRUE(out.commit());

    // No cache reset comes before this, so the store has to notice the changed file by itself.
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, kSettings, "xver").toString(), "B");
    // Saving must build on the file as it is now. If it wrote back an older copy, zl would be gone
    // after the reset.
    reg_save_setting(HKEY_CURRENT_USER, kSettings, "other", 1, REG_DWORD);
    reset_registry_cache();
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, kSettings, "zl").toString(), "5");
    EXPECT_EQ(reg_get_setting(HKEY_CURRENT_USER, kSettings, "other").toInt(), 1);
}

TEST_F(RegistryTest, SwitchingFilesForTests)
{
    const QString other = tmp.path() + "/elsewhere/store.ini";
    // The folder "elsewhere" does not exist yet, so the store has to create it. registry_file()
    // keeps naming the usual place while the switch is on.
    set_registry_file_for_tests(other);
    reg_create_key_path(kSettingsPath);
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(registry_file()));
    // An empty name goes back to the usual file. The key must be missing there, which shows that
    // no content is carried over from the other store.
    set_registry_file_for_tests({});
    EXPECT_FALSE(reg_key_exists(kSettingsPath));
}
