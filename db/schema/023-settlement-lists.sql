-- Settlement and invoicing: the invoice rows a card's lines are invoiced by, and what the card builder, the
-- month lists and the uninvoiced sales list select by

-- One purchase invoice row: one invoice number entered against one purchase line (rkh = c_jh.进货号) of one
-- purchase card (hsk_jh). A card with rows cannot be deleted, and the invoice-number copy gives each line the
-- total of its own rows on its card.
CREATE TABLE qm_cgfp (
    cgfpsqh TEXT NOT NULL PRIMARY KEY,
    fph TEXT,
    sl REAL DEFAULT 0,
    dj REAL DEFAULT 0,
    jse REAL DEFAULT 0,
    zje REAL DEFAULT 0,
    rkh TEXT,
    rq TEXT,
    kpr TEXT,
    gys TEXT,
    bz TEXT,
    hsk_jh TEXT
);
CREATE INDEX qm_cgfp_hsk_jh ON qm_cgfp (hsk_jh, rkh);

-- One sales invoice row: one invoice number issued against one sales line (xsdh = c_xs.销售调单) of one sales
-- card (jsh).
CREATE TABLE qm_xsfp (
    xsfpsqh TEXT NOT NULL PRIMARY KEY,
    fph TEXT,
    zje REAL DEFAULT 0,
    xse REAL DEFAULT 0,
    sl REAL DEFAULT 0,
    jsh TEXT,
    rq TEXT,
    kpr TEXT,
    yh TEXT,
    bz TEXT,
    xsdh TEXT
);
CREATE INDEX qm_xsfp_jsh ON qm_xsfp (jsh, xsdh);

-- The month lists select cards by their date.
CREATE INDEX cw_hsk_jh_申请时间 ON cw_hsk_jh (申请时间);
CREATE INDEX cw_hsk_xs_申请时间 ON cw_hsk_xs (申请时间);

-- The sales card builder offers one customer's lines that are on no card; the counterparty check still finds a
-- customer's lines by the index's first column.
DROP INDEX c_xs_购货单位;
CREATE INDEX c_xs_购货单位 ON c_xs (购货单位, 销售结算);

-- The uninvoiced sales list selects the lines without an invoice number, in the order of organisation and
-- customer.
CREATE INDEX c_xs_发票号 ON c_xs (发票号, 销售部门, 购货单位);
