/*
 * Keeps the one state object of the run, built on the first call of app(), and makes its
 * connections and recordsets when first asked for. Recordset and SQL text numbers both go through
 * slot(), so one number names a matching pair.
 */
#include "shell/appstate.h"

#include "db/error.h"

namespace shell {

AppState &app()
{
    static AppState state;
    return state;
}

db::Connection &AppState::mainConnection()
{
    if (!m_main)
        m_main = std::make_unique<db::Connection>();
    return *m_main;
}

db::Connection &AppState::secondConnection()
{
    if (!m_second)
        m_second = std::make_unique<db::Connection>();
    return *m_second;
}

static int slot(int n)
{
    // Debug builds stop on a number outside 1..4. With the assert compiled out it is clamped
    // instead: 0 reaches index 0, and 7 reaches index 3.
    Q_ASSERT(n >= 1 && n <= 4);
    return qBound(1, n, 4) - 1;
}

db::Recordset &AppState::rs(int n)
{
    auto &p = m_rs[slot(n)];
    if (!p)
        p = std::make_unique<db::Recordset>();
    return *p;
}

bool AppState::hasRs(int n) const
{
    return bool(m_rs[slot(n)]);
}

void AppState::releaseRs(int n)
{
    m_rs[slot(n)].reset();
}

QString &AppState::sql(int n)
{
    return m_sql[slot(n)];
}

void AppState::reset()
{
    // Recordsets go first, while the connections they may be open on still exist.
    for (auto &r : m_rs)
        r.reset();
    for (auto &s : m_sql)
        s.clear();
    m_second.reset();
    m_main.reset();
    login = {};
    currentDocKey.clear();
    secondDocKey.clear();
    dateParam.clear();
    endDateParam.clear();
    listMode = 0;
    amountParam = 0;
    filter = {};
    exportFileName.clear();
    exportFileType.clear();
    osFamily.clear();
    productWidths = {};
    productCodeLength = 0;
    userClassWidths = {};
    userClassCodeLength = 0;
    userClassWidths2 = {};
    userClassCodeLength2 = 0;
    voucherKind = 0;
    voucherText1.clear();
    voucherText2.clear();
    voucherText3.clear();
    voucherAmount = 0;
}

namespace {

void closeShared(int n)
{
    AppState &a = app();
    // Tested before rs() is called, because rs() would create the missing recordset.
    if (!a.hasRs(n))
        throw db::Error(QString::fromUtf8(db::kClosedObject));
    a.rs(n).close();
    a.releaseRs(n);
    a.sql(n).clear();
}

} // namespace

void close_rs() { closeShared(1); }

void close_rs2()
{
    closeShared(2);
    app().sql(1).clear();
}

void close_rs3() { closeShared(3); }
void close_rs4() { closeShared(4); }

} // namespace shell
