#pragma once
// The rows of a statement read in slices against the same rows read whole:
// each value as the driver makes it (its type, a null, an empty text), each
// slice's keys those of its first and last row, whatever the slice's size.
#include "db/lists/queryrows.h"

#include <gtest/gtest.h>

namespace dbtest {

inline bool same_values(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).typeId() != b.at(i).typeId() || a.at(i).isNull() != b.at(i).isNull() || a.at(i) != b.at(i))
            return false;
    return true;
}

inline void expect_slices_read_whole(db::Connection &conn, const QString &sql, int keys)
{
    const db::QueryRows whole = db::query_rows(conn, sql);
    ASSERT_GE(whole.rows.size(), 2);
    for (const int sliceRows : {1, 4, int(whole.rows.size()), int(whole.rows.size()) + 5}) {
        SCOPED_TRACE(sliceRows);
        QVector<QVariantList> read;
        const db::QueryRows out = db::query_rows(conn, sql, {}, sliceRows, keys, [&](db::RowSlice &&slice) {
            EXPECT_LE(slice.rows.rows.size(), sliceRows);
            EXPECT_TRUE(same_values(slice.firstKeys, whole.rows.at(read.size()).mid(0, keys)));
            read << slice.rows.rows;
            EXPECT_TRUE(same_values(slice.lastKeys, whole.rows.at(read.size() - 1).mid(0, keys)));
        });
        EXPECT_EQ(out.columns, whole.columns.mid(keys));
        ASSERT_EQ(read.size(), whole.rows.size());
        for (qsizetype r = 0; r < read.size(); ++r)
            EXPECT_TRUE(same_values(read.at(r), whole.rows.at(r).mid(keys))) << r;
    }
}

} // namespace dbtest
