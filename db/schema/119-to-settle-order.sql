-- The lines to settle: a line whose key is missing is told apart by its note and line, so every
-- page of the list goes on from where the last one ended.
DROP INDEX c_xs_未结算;
CREATE INDEX c_xs_未结算 ON c_xs (coalesce(购货单位, ''), coalesce(销售调单, ''), coalesce(销售调拨单号, ''), coalesce(分录id, 0), 调拨数量, 实发数量, 总金额) WHERE 销售结算 IS NULL;
