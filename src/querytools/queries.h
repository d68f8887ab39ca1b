#pragma once
// The queries users compose: the ad-hoc query over a registered table and
// the two invoice reports over the purchase lines and the sales lines. Each
// reads its source's registered columns, takes the condition through the
// grammar (condition.h) and runs the SELECT on a read-only connection of
// its own, opened for the query, limited in time and rows. Anything the
// grammar or the registry refuses is the window's one refusal, and nothing
// is run.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QList>
#include <QString>

namespace db {
class Connection;
}

namespace querytools {

struct QueryLimits {
    int maxRows = 20000;
    int timeoutMs = 20000;
};

// Done with the rows (and a text when they were cut at the limit); Refused
// or Failed with the window's refusal, the database's words on Failed.
struct QueryOutcome : db::Outcome {
    db::QueryRows rows;
    bool cut = false;
    QList<int> widths; // the ad-hoc query's registered widths
};

// The registered columns of the table number, filtered and ordered by the
// condition ("order by …" alone sorts every row).
QueryOutcome adhoc_query(db::Connection &conn, int tableNumber, const QString &condition,
                         const QueryLimits &limits = {});

// The invoice reports: 1 the purchase lines (c_jh), 2 the sales lines (v_xs).
enum class ReportSource { Purchases = 1, Sales = 2 };
// The chosen columns (names joined by ",", each a registered column of the
// source; empty: every column) of the rows that meet the condition.
QueryOutcome invoice_report(db::Connection &conn, ReportSource source, const QString &condition,
                            const QString &columnChoice, const QueryLimits &limits = {});

} // namespace querytools
