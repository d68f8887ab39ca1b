#pragma once
// The totals row of a list the grid reads a page at a time.
#include "db/lists/queryrows.h"

namespace db {

// One row: the count of the rows (行数) first, then each column `sql`
// selects summed under its name, each value taken as a four-decimal amount
// (ties to even) and summed in common::Money, as a grid's totals row sums the
// rows it shows; the sums as plain decimal text.
QueryRows money_totals(Connection &conn, const QString &sql, const QVariantList &params = {});

// The same row summed by the database: `from` is the list's " from … where …",
// each value taken as a whole number of ten-thousandths, so the sum is exact
// however many rows there are (a sum of doubles over a million amounts drifts
// into the fourth decimal), and each value counts as money_totals counts it
// (a file counts each in the same pass, money_units; on the server the few
// within a hair of a tie are read and rounded here). Sums beyond the integer
// range come as the sums of the doubles.
QueryRows unit_totals(Connection &conn, const QString &from, const QStringList &summed,
                      const QVariantList &params = {});

} // namespace db
