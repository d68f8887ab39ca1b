-- Sales: the indexes the sales note, its confirmation lists and the price-limit window select by

-- Confirmed lines are listed and reported by confirmation date ranges.
CREATE INDEX c_xs_报表日期 ON c_xs (报表日期);
-- The price-limit window opens on the received cards that still have no limit (null or 0).
CREATE INDEX c_jh_销售限价 ON c_jh (销售限价);
