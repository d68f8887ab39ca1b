-- Inventory: processing orders

-- One row per processing order: goods of one stock card sent to an outside processor. newjhh stays null while
-- the order is pending and holds the derived stock card once it is accepted. No form enters the pieces, and the
-- acceptance refuses an order whose pieces are empty, so js holds 0 until something writes it.
CREATE TABLE qm_jg (
    jgdh TEXT NOT NULL PRIMARY KEY,
    jhh TEXT,
    jsfgs TEXT,
    cp TEXT,
    bm TEXT,
    gg TEXT,
    cz TEXT,
    dj TEXT,
    ys TEXT,
    sl REAL,
    js INTEGER DEFAULT 0,
    gys TEXT,
    加工单位 TEXT,
    经办人 TEXT,
    加工费用 REAL,
    jgcp TEXT,
    jggg TEXT,
    jgcz TEXT,
    jgys TEXT,
    jgdj TEXT,
    zdrq TEXT,
    thrq TEXT,
    jgyq TEXT,
    newjhh TEXT
);
-- The processing form lists the orders of the stock card picked.
CREATE INDEX qm_jg_jhh ON qm_jg (jhh);
