-- Settlement and invoicing: the purchase and sales settlement cards, the views of each card with its settled
-- lines, and what card readers select by

-- One row per purchase settlement card. Its lines are not copied: they are the c_jh rows whose 进货结算 holds
-- its number. 作废标记 5 marks a printed card.
CREATE TABLE cw_hsk_jh (
    进货核算卡号 TEXT NOT NULL PRIMARY KEY,
    机构名称 TEXT,
    申请时间 TEXT,
    用户名称 TEXT,
    核算数量 REAL,
    核算金额 REAL,
    作废标记 INTEGER DEFAULT 0,
    传送标记 INTEGER DEFAULT 0,
    财务审核 TEXT,
    发票数量 REAL,
    发票金额 REAL,
    进货发票号 TEXT
);
-- The card pickers and lists select the cards of one organisation.
CREATE INDEX cw_hsk_jh_机构名称 ON cw_hsk_jh (机构名称);

-- One row per sales settlement card; its lines are the c_xs rows whose 销售结算 holds its number.
CREATE TABLE cw_hsk_xs (
    销售核算卡号 TEXT NOT NULL PRIMARY KEY,
    用户名称 TEXT,
    机构名称 TEXT,
    申请时间 TEXT,
    销售数量 REAL,
    销售金额 REAL,
    作废标记 INTEGER DEFAULT 0,
    传送标记 INTEGER DEFAULT 0,
    财务审核 TEXT,
    发票数量 REAL,
    发票金额 REAL,
    发票号 TEXT
);
CREATE INDEX cw_hsk_xs_机构名称 ON cw_hsk_xs (机构名称);

-- Detail rows of a sales card: deleted with their card, added by nothing.
CREATE TABLE cw_hsk_xs_mx (
    销售核算卡号 TEXT
);
CREATE INDEX cw_hsk_xs_mx_销售核算卡号 ON cw_hsk_xs_mx (销售核算卡号);

-- A card finds its purchase lines by their stamp (c_xs is indexed on 销售结算 already).
CREATE INDEX c_jh_进货结算 ON c_jh (进货结算);

-- The invoiced amount of a sales line holds 0 until an invoice is entered, so that the remaining amount and the
-- card totals are numbers. Neither database can change a column's default in one statement that both
-- understand, so the column is made anew, keeping its values; v_xs reads it and is made anew with it.
DROP VIEW v_xs;
ALTER TABLE c_xs RENAME COLUMN 发票金额 TO 发票金额_旧;
ALTER TABLE c_xs ADD COLUMN 发票金额 REAL DEFAULT 0;
UPDATE c_xs SET 发票金额 = coalesce(发票金额_旧, 0);
ALTER TABLE c_xs DROP COLUMN 发票金额_旧;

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

-- Each purchase card with its settled lines, one row per line. The month lists take the card number from the
-- first column and total the fifth, sixth, eighth and ninth: quantity, amount, pieces and invoiced amount.
CREATE VIEW v_hsk_jh AS
SELECT cw_hsk_jh.进货核算卡号,
       cw_hsk_jh.用户名称,
       cw_hsk_jh.申请时间,
       c_jh.进货号,
       c_jh.入库数量,
       c_jh.入库金额,
       c_jh.估计进价,
       c_jh.入库件数,
       c_jh.发票总金额,
       cw_hsk_jh.机构名称,
       c_jh.产品名称,
       c_jh.规格,
       c_jh.材质,
       c_jh.产地,
       c_jh.入库日期,
       cw_hsk_jh.进货发票号,
       cw_hsk_jh.财务审核
FROM cw_hsk_jh
INNER JOIN c_jh ON c_jh.进货结算 = cw_hsk_jh.进货核算卡号;

-- Each sales card with its settled lines, one row per line, totalled like v_hsk_jh.
CREATE VIEW v_hsk_xs AS
SELECT cw_hsk_xs.销售核算卡号,
       cw_hsk_xs.用户名称,
       cw_hsk_xs.申请时间,
       c_xs.销售调单,
       c_xs.实发数量,
       c_xs.总金额,
       c_xs.销售价格,
       c_xs.实发件数,
       c_xs.发票金额,
       cw_hsk_xs.机构名称,
       c_xs.产品名称,
       c_xs.规格,
       c_xs.材质,
       c_xs.产地,
       c_xs.报表日期,
       cw_hsk_xs.发票号,
       cw_hsk_xs.财务审核
FROM cw_hsk_xs
INNER JOIN c_xs ON c_xs.销售结算 = cw_hsk_xs.销售核算卡号;
