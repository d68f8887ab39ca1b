-- Paged lists: one run of a list at a time, and order keys that are never null

-- A mark per table whose rows a generation deletes and inserts again (the statement months, the monthly
-- lists): each generation counts it up in its own transaction, so a list read a page at a time notices
-- a page of another run.
CREATE TABLE list_runs (
    table_name TEXT PRIMARY KEY,
    run INTEGER NOT NULL DEFAULT 0
);

-- The lines to settle, by customer and line key, a missing one first; the amounts for the totals.
DROP INDEX c_xs_未结算;
CREATE INDEX c_xs_未结算 ON c_xs (coalesce(购货单位, ''), coalesce(销售调单, ''), 调拨数量, 实发数量, 总金额) WHERE 销售结算 IS NULL;

-- The sales note lists: by note, line and line key, missing ones first.
CREATE INDEX c_xs_打印_顺序 ON c_xs (打印, coalesce(销售调拨单号, ''), coalesce(分录id, 0), coalesce(销售调单, ''));
CREATE INDEX c_xs_未确认_顺序 ON c_xs (coalesce(销售调拨单号, ''), coalesce(分录id, 0), coalesce(销售调单, '')) WHERE 报表日期 IS NULL;
