-- Funds reports: the work tables the fund reports rebuild, and the indexes their sums select by.
-- Amounts are REAL and default to 0, so a row that sets only one of two amounts still nets right.
-- Dates are ISO text. A rebuild replaces its rows in one transaction that holds the table's write lock,
-- so two desks rebuilding at once queue and never mix their rows.

-- The documents of one bank since its opening date: je positive when money came in.
CREATE TABLE qm_bank_mx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bank TEXT,
    zh TEXT,
    rq TEXT,
    zy TEXT,
    je REAL DEFAULT 0,
    bm TEXT
);
CREATE INDEX qm_bank_mx_bank ON qm_bank_mx (bank, rq);

-- One counterparty's receipts (jf) or payments (df, positive) of one month; ye = jf - df.
CREATE TABLE qm_sfk (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    rq TEXT,
    zy TEXT,
    jf REAL DEFAULT 0,
    df REAL DEFAULT 0,
    ye REAL DEFAULT 0
);
CREATE INDEX qm_sfk_rq ON qm_sfk (rq);
CREATE INDEX qm_sfk_yh ON qm_sfk (yh, rq);

-- The three lines of the company's working capital, 余额 as a number.
CREATE TABLE qm_ldcx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    项目 TEXT,
    余额 REAL DEFAULT 0
);

-- Fund balance per organisation unit and counterparty at a cut-off date; negative: the counterparty owes.
CREATE TABLE qm_yw_yeb (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cname TEXT,
    drq TEXT,
    mzj REAL DEFAULT 0,
    cuser TEXT,
    cfgs TEXT
);
CREATE INDEX qm_yw_yeb_cfgs ON qm_yw_yeb (cfgs, drq);

-- A month's expenses per applying organisation and expense name; rq is the date picked at the rebuild.
CREATE TABLE qm_month_fy (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sqjg TEXT,
    rq TEXT,
    fymc TEXT,
    je REAL DEFAULT 0,
    sjje REAL DEFAULT 0
);
CREATE INDEX qm_month_fy_rq ON qm_month_fy (rq);

-- A month's expense registrations one by one.
CREATE TABLE qm_mx_fy (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sqjg TEXT,
    rq TEXT,
    zy TEXT,
    fymc TEXT,
    je REAL DEFAULT 0,
    sjje REAL DEFAULT 0
);
CREATE INDEX qm_mx_fy_rq ON qm_mx_fy (rq);
CREATE INDEX qm_mx_fy_fymc ON qm_mx_fy (fymc, rq);

-- Every bank document since its bank's opening date: money in (sk) or out (zk), both positive.
CREATE TABLE qm_xjllb (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    rq TEXT,
    zy TEXT,
    sk REAL DEFAULT 0,
    zk REAL DEFAULT 0,
    ye REAL DEFAULT 0
);
CREATE INDEX qm_xjllb_rq ON qm_xjllb (rq);

-- The ledgers sum one counterparty's sales by their entry or confirmation date and its purchases by receipt
-- or entry date; the balance table takes the counterparties of one unit.
CREATE INDEX c_xs_购货单位_开单日期 ON c_xs (购货单位, 开单日期);
CREATE INDEX c_xs_购货单位_报表日期 ON c_xs (购货单位, 报表日期);
CREATE INDEX c_jh_供应商_入库日期 ON c_jh (供应商, 入库日期);
CREATE INDEX c_jh_供应商_输入日期 ON c_jh (供应商, 输入日期);
CREATE INDEX t_yhda_负责分公司 ON t_yhda (负责分公司);
CREATE INDEX t_yhda_性质 ON t_yhda (性质);
-- The expense report sums one month of registrations.
CREATE INDEX cw_yzf_申请日期 ON cw_yzf (申请日期);
