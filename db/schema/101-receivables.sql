-- Receivables and payables: the per-partner statements and the invoicing status tables, indexed on partner and
-- date. Dates are ISO text; an amount a writer leaves unset holds 0.

-- One row per document line of one partner's statement since its opening date; a rebuild replaces the partner's rows.
CREATE TABLE cw_zk_s (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    djh TEXT,
    rq TEXT,
    zy TEXT,
    jfje REAL,
    dfje REAL,
    qmye REAL
);
CREATE INDEX cw_zk_s_yh ON cw_zk_s (yh, rq);
CREATE TABLE cw_zk_f (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    djh TEXT,
    rq TEXT,
    zy TEXT,
    jfje REAL,
    dfje REAL,
    qmye REAL
);
CREATE INDEX cw_zk_f_yh ON cw_zk_f (yh, rq);

-- Invoicing status per partner and year: an opening row (zy '上年结转', one per partner and year) and at most one
-- computed row (zy = the partner's name) per partner and year.
CREATE TABLE cw_kp_u (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    zy TEXT,
    rq TEXT,
    lastyje REAL DEFAULT 0,
    mustkpje REAL DEFAULT 0,
    ykpje REAL DEFAULT 0,
    wkpje REAL DEFAULT 0
);
CREATE INDEX cw_kp_u_yh ON cw_kp_u (yh, rq);
CREATE INDEX cw_kp_u_rq ON cw_kp_u (rq, zy);
CREATE TABLE cw_kp_u_ (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    zy TEXT,
    rq TEXT,
    lastyje REAL DEFAULT 0,
    mustkpje REAL DEFAULT 0,
    ykpje REAL DEFAULT 0,
    wkpje REAL DEFAULT 0
);
CREATE INDEX cw_kp_u__yh ON cw_kp_u_ (yh, rq);
CREATE INDEX cw_kp_u__rq ON cw_kp_u_ (rq, zy);

-- Invoicing status lines of one partner and year: a due row per purchase or sales line, an invoiced row per invoice row.
CREATE TABLE cw_kp_u_mx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    zy TEXT,
    rq TEXT,
    mustkpje REAL DEFAULT 0,
    ykpje REAL DEFAULT 0,
    wkpje REAL DEFAULT 0
);
CREATE INDEX cw_kp_u_mx_yh ON cw_kp_u_mx (yh, rq);
CREATE TABLE cw_kp_u_mx_ (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    zy TEXT,
    rq TEXT,
    mustkpje REAL DEFAULT 0,
    ykpje REAL DEFAULT 0,
    wkpje REAL DEFAULT 0
);
CREATE INDEX cw_kp_u_mx__yh ON cw_kp_u_mx_ (yh, rq);
