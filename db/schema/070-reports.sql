-- Purchase and sales reports: the work tables of the monthly lists, the monthly statements and the daily
-- sales report, and the indexes their rebuilds select by

-- Monthly lists: one row per purchase (sales) line of a counterparty; rq is the line's date as ISO text.
CREATE TABLE qm_month_jh (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    gys TEXT,
    rq TEXT,
    cpmc TEXT,
    sl REAL,
    sssl REAL,
    je REAL,
    bm TEXT
);
CREATE INDEX qm_month_jh_rq ON qm_month_jh (rq);
CREATE INDEX qm_month_jh_gys ON qm_month_jh (gys);
CREATE TABLE qm_month_xs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    rq TEXT,
    cpmc TEXT,
    sl REAL,
    sfsl REAL,
    je REAL,
    bm TEXT
);
CREATE INDEX qm_month_xs_rq ON qm_month_xs (rq);

-- Monthly statements: received purchase lines by receipt date, confirmed sales lines by confirmation date.
CREATE TABLE qm_month_jh_ (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    gys TEXT,
    rq TEXT,
    cpmc TEXT,
    sl REAL,
    sssl REAL,
    je REAL,
    bm TEXT
);
CREATE INDEX qm_month_jh__rq ON qm_month_jh_ (rq);
CREATE TABLE qm_month_xs_ (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    rq TEXT,
    cpmc TEXT,
    sl REAL,
    sfsl REAL,
    je REAL,
    bm TEXT
);
CREATE INDEX qm_month_xs__rq ON qm_month_xs_ (rq);

-- Daily sales report: the lines of each generated billing date, one subtotal per branch and one company total.
-- xsxj is the price limit of the stock card the line draws on (the sales line keeps none of its own).
CREATE TABLE rep_rbb (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    dbdh TEXT,
    cpmc TEXT,
    gg TEXT,
    cz TEXT,
    dj TEXT,
    xsbm TEXT,
    zxfgs TEXT,
    dbsl REAL,
    xsjg REAL,
    xsxj REAL,
    zje REAL,
    fkfs TEXT,
    gouhdw TEXT,
    cd TEXT,
    kdrq TEXT
);
CREATE INDEX rep_rbb_kdrq ON rep_rbb (kdrq);

-- The builds select lines by date ranges and join them to their counterparty by name (c_jh is indexed on
-- 入库日期 already).
-- It serves every search by 开单日期 alone as well, so the single-column index goes.
DROP INDEX c_xs_开单日期;
CREATE INDEX c_xs_开单日期_购货单位 ON c_xs (开单日期, 购货单位);
CREATE INDEX c_jh_输入日期 ON c_jh (输入日期);
-- The sales lines on no settlement card, in the order the detail list pages through them, with the quantities
-- and the amount it totals.
CREATE INDEX c_xs_未结算 ON c_xs (购货单位, 销售调单, 调拨数量, 实发数量, 总金额) WHERE 销售结算 IS NULL;
