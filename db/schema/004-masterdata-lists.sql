-- Master data: units, cost items, bill kinds, bank accounts

-- Pick-list names; other forms copy the name as text, so the name is the only key.
CREATE TABLE qm_b_dw (
    单位名称 TEXT
);
CREATE UNIQUE INDEX qm_b_dw_单位名称 ON qm_b_dw (单位名称);

CREATE TABLE qm_b_fyxm (
    费用名称 TEXT
);
CREATE UNIQUE INDEX qm_b_fyxm_费用名称 ON qm_b_fyxm (费用名称);

CREATE TABLE qm_b_pjxm (
    票据名称 TEXT
);
CREATE UNIQUE INDEX qm_b_pjxm_票据名称 ON qm_b_pjxm (票据名称);

-- Bank accounts; the leading identity is left to the database (import skips it).
-- bh is typed by the user and not enforced unique; fund documents find an account by bank.
CREATE TABLE qm_bank (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    bh TEXT,
    bank TEXT,
    zh TEXT,
    qc REAL,
    qcrq TEXT,
    bm TEXT,
    sfy REAL,
    fyy REAL,
    yk REAL
);
CREATE INDEX qm_bank_bh ON qm_bank (bh);
CREATE INDEX qm_bank_bank ON qm_bank (bank);
