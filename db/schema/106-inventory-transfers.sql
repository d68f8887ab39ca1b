-- Inventory: transfer orders, the daily stock report and the holding-cost work tables

-- One row per transfer order: newjhh stays null while the order is pending and holds the derived stock card's
-- number once it is confirmed.
CREATE TABLE qm_ykd (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ykdh TEXT NOT NULL,
    jhh TEXT,
    jsfgs TEXT,
    cp TEXT,
    gg TEXT,
    cz TEXT,
    ys TEXT,
    dj TEXT,
    sl REAL DEFAULT 0,
    js REAL DEFAULT 0,
    newjhh TEXT
);
CREATE UNIQUE INDEX qm_ykd_ykdh ON qm_ykd (ykdh);
CREATE INDEX qm_ykd_jhh ON qm_ykd (jhh);
-- The derived-card numbering reads the numbers a family has handed out, also of cards removed since.
CREATE INDEX qm_ykd_newjhh ON qm_ykd (newjhh);
CREATE INDEX qm_jg_newjhh ON qm_jg (newjhh);

-- The daily stock report, one report at a time for every desk: hz 0 a detail row, 1 a product's "小计：", 2 the
-- "合计：" row.
CREATE TABLE rep_kcrbb (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    rep_mc TEXT,
    rep_gg TEXT,
    rep_cz TEXT,
    rep_dj TEXT,
    rep_ys TEXT,
    rep_fgs TEXT,
    rep_kcdd TEXT,
    rep_hydw TEXT,
    rep_cd TEXT,
    rep_jh REAL DEFAULT 0,
    rep_ss REAL DEFAULT 0,
    rep_xs REAL DEFAULT 0,
    rep_kc REAL DEFAULT 0,
    rq TEXT,
    hz INTEGER DEFAULT 0
);
CREATE INDEX rep_kcrbb_rq ON rep_kcrbb (rq, hz, rep_mc);

-- Interest and storage charges on the open received stock cards, rebuilt whole by each run.
CREATE TABLE qm_kclx_fx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    jhh TEXT,
    ck TEXT,
    cd TEXT,
    cpmc TEXT,
    gg TEXT,
    ys TEXT,
    rkrq TEXT,
    dqrq TEXT,
    ts INTEGER,
    lv REAL,
    kc REAL,
    kcje REAL,
    lxcb REAL,
    bm TEXT,
    ccf REAL,
    ccfy REAL
);
CREATE INDEX qm_kclx_fx_ck ON qm_kclx_fx (ck);

-- Interest and storage charges on the sales lines confirmed in a month, kept month by month (bbrq).
CREATE TABLE qm_kcxslx_fx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    xsdh TEXT,
    jhh TEXT,
    ck TEXT,
    cd TEXT,
    cpmc TEXT,
    gg TEXT,
    ys TEXT,
    rkrq TEXT,
    bbrq TEXT,
    ts INTEGER,
    lv REAL,
    kc REAL,
    kcje REAL,
    lxcb REAL,
    bm TEXT,
    ccf REAL,
    ccfy REAL
);
CREATE INDEX qm_kcxslx_fx_bbrq ON qm_kcxslx_fx (bbrq);
CREATE INDEX qm_kcxslx_fx_ck ON qm_kcxslx_fx (ck);
