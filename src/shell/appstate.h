#pragma once
// The program-wide objects and values every window uses: the two
// connections, the four shared recordsets with their SQL texts, the login
// context and the values one window hands to the next. One instance per run.
// Engines take their connection as a parameter; the audit writer and the
// counters run on that connection and never touch the shared recordsets.
#include "db/connection.h"
#include "db/recordset.h"

#include <QString>
#include <array>
#include <memory>

namespace shell {

struct LoginContext {
    QString userName;    // trimmed 人员名称
    QString userNumber;  // ID formatted "000"
    QString orgCode;     // trimmed 机构编码
    QString orgName;     // trimmed 机构名称
    QString rightsList;  // unscrambled right list
};

struct FilterExchange {
    QString mode;      // "1" or "2" before the filter dialog, the built condition after it
    QString columns;   // comma-joined column list
    qint16 table = 0;  // chosen registry table number
};

class AppState {
public:
    // Created on first use while absent.
    db::Connection &mainConnection();
    db::Connection &secondConnection();
    bool hasSecondConnection() const { return bool(m_second); }
    void releaseSecondConnection() { m_second.reset(); }

    // Shared recordsets 1..4, created on first use while absent.
    db::Recordset &rs(int n);
    bool hasRs(int n) const;
    void releaseRs(int n);
    // Shared SQL texts 1..4.
    QString &sql(int n);

    LoginContext login;

    QString currentDocKey;
    QString secondDocKey;
    QString dateParam;
    QString endDateParam;
    qint16 listMode = 0;
    double amountParam = 0;
    FilterExchange filter;

    QString exportFileName;
    QString exportFileType;

    QString osFamily; // "A" (9x family) or "B" (NT family)

    std::array<qint16, 4> productWidths{};
    qint16 productCodeLength = 0;
    std::array<qint16, 4> userClassWidths{};
    qint16 userClassCodeLength = 0;
    std::array<qint16, 4> userClassWidths2{};
    qint16 userClassCodeLength2 = 0;

    // Voucher template state: nothing sets it during a run.
    qint16 voucherKind = 0;
    QString voucherText1, voucherText2, voucherText3;
    double voucherAmount = 0;

    // Back to the state at program start (tests, account-set switch).
    void reset();

private:
    std::unique_ptr<db::Connection> m_main;
    std::unique_ptr<db::Connection> m_second;
    std::array<std::unique_ptr<db::Recordset>, 4> m_rs;
    std::array<QString, 4> m_sql;
};

AppState &app();

// Close the shared recordset, release it and empty its SQL text. A recordset
// that is absent or already closed raises the layer's error to the caller.
void close_rs();
void close_rs2(); // also empties shared SQL text 1
void close_rs3();
void close_rs4();

} // namespace shell
