-- Profit analysis: the sales cost view, the analyses' work tables, the date indexes they select by

-- Freight and crane fee hold 0 unless charged, so that a line's cost is a number (a null in either took the
-- line's whole cost out of a sum). Neither database changes a column's default in a statement both
-- understand, so each column is made anew with its values, as 发票金额 was; v_xs reads them and is made
-- anew with them.
DROP VIEW v_xs;
ALTER TABLE c_xs RENAME COLUMN 运费 TO 运费_旧;
ALTER TABLE c_xs ADD COLUMN 运费 REAL DEFAULT 0;
UPDATE c_xs SET 运费 = coalesce(运费_旧, 0);
ALTER TABLE c_xs DROP COLUMN 运费_旧;
ALTER TABLE c_xs RENAME COLUMN 吊费 TO 吊费_旧;
ALTER TABLE c_xs ADD COLUMN 吊费 REAL DEFAULT 0;
UPDATE c_xs SET 吊费 = coalesce(吊费_旧, 0);
ALTER TABLE c_xs DROP COLUMN 吊费_旧;

-- Sales lines for the list forms, which read the cells by position: the first 23 columns are fixed.
CREATE VIEW v_xs AS
SELECT 销售调拨单号,
       分录id,
       销售调单,
       销售部门,
       购货单位,
       销售类别,
       开单日期,
       开单人员,
       业务员,
       进货单号,
       产品名称,
       产品编码,
       规格,
       材质,
       颜色,
       调拨数量,
       实发数量,
       实发件数,
       计重单位,
       销售价格,
       总金额,
       运费,
       吊费,
       购货单位编码,
       有效日期,
       付款方式,
       产地,
       仓库,
       备注,
       型号,
       打印,
       报表日期,
       成本价,
       成本金额,
       销售结算,
       发票金额,
       发票号,
       作废标记,
       传送标记
FROM c_xs;

-- The analyses select a period's lines by billing date (confirmation date: c_xs_报表日期).
CREATE INDEX c_xs_开单日期 ON c_xs (开单日期);

-- One row per sales line with its cost; 供应商 is the supplier of the stock card the line draws on (null when
-- the card is not there). A freight or crane fee written as null counts 0.
CREATE VIEW v_xs_cbfx AS
SELECT c_xs.销售调单,
       c_xs.销售调拨单号,
       c_xs.开单日期,
       c_xs.报表日期,
       c_xs.购货单位,
       c_jh.供应商,
       c_xs.销售部门,
       c_xs.业务员,
       c_xs.产品名称,
       c_xs.规格,
       c_xs.材质,
       c_xs.调拨数量,
       c_xs.实发数量,
       coalesce(c_xs.运费, 0) AS 运费,
       coalesce(c_xs.吊费, 0) AS 吊费,
       c_xs.总金额,
       c_xs.成本金额
FROM c_xs
LEFT JOIN c_jh ON c_jh.进货号 = c_xs.进货单号;

-- Work tables of the analyses. Each keeps every period it was built for; rq is the ISO date of the row (the
-- date picked for a ranking or a month, the line's date for a detail).
CREATE TABLE qm_xsfx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE INDEX qm_xsfx_rq ON qm_xsfx (rq);
CREATE TABLE qm_xsfx_gys (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE INDEX qm_xsfx_gys_rq ON qm_xsfx_gys (rq);
CREATE TABLE qm_xsfx_mx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE INDEX qm_xsfx_mx_yh ON qm_xsfx_mx (yh, rq);
CREATE TABLE qm_xsfx_mx_gys (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    yh TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE INDEX qm_xsfx_mx_gys_yh ON qm_xsfx_mx_gys (yh, rq);
CREATE TABLE qm_xskh_bm (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bm TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE TABLE qm_xskh_gr (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ry TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE TABLE qm_xskh_bm_mx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bm TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE INDEX qm_xskh_bm_mx_bm ON qm_xskh_bm_mx (bm, rq);
CREATE TABLE qm_xskh_gr_mx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ry TEXT,
    rq TEXT,
    xsdjh TEXT,
    xsje REAL,
    xscb REAL,
    ml REAL,
    mll REAL
);
CREATE INDEX qm_xskh_gr_mx_ry ON qm_xskh_gr_mx (ry, rq);
CREATE TABLE qm_year_xstjfx (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    rq TEXT,
    xse REAL,
    jhe REAL,
    hsml REAL,
    qsml REAL,
    qsmlv REAL
);
CREATE INDEX qm_year_xstjfx_rq ON qm_year_xstjfx (rq);
CREATE TABLE qm_year_xstj (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    rq TEXT,
    xse REAL,
    jhe REAL,
    hsml REAL,
    qsml REAL,
    qsmlv REAL
);
CREATE INDEX qm_year_xstj_rq ON qm_year_xstj (rq);
