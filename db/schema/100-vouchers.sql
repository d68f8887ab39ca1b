-- Vouchers: what went out to the accounting package, one row per voucher, so that a card sent a second time is
-- noticed before it goes.
CREATE TABLE cw_pz_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    核算卡号 TEXT,
    凭证号 INTEGER,
    凭证日期 TEXT,
    行数 INTEGER,
    借方合计 REAL DEFAULT 0,
    制单 TEXT,
    生成时间 TEXT
);
CREATE INDEX cw_pz_log_核算卡号 ON cw_pz_log (核算卡号);
