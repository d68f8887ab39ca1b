-- Sales lines: a key of each line's own, which no update, vacuum or copy changes

-- Lines of an older or imported set may share note, line and line key, and a list read a page at a time
-- ends its order on something no two lines share. The row's address (a file's rowid, the server's ctid)
-- moves when the server updates the row or a vacuum rewrites the table, so a page read after another
-- desk's change would show a line twice or pass one over. 流水号 is numbered in the order the lines are
-- stored, so every list keeps its order; new lines get the next numbers.
DROP VIEW v_xs;
DROP VIEW v_hsk_xs;
DROP VIEW v_xs_cbfx;
DROP VIEW v_jxc_xs;

CREATE TABLE c_xs_新 (
    销售调拨单号 TEXT,
    分录id INTEGER,
    销售调单 TEXT,
    销售部门 TEXT,
    购货单位 TEXT,
    购货单位编码 TEXT,
    销售类别 TEXT,
    开单日期 TEXT,
    有效日期 TEXT,
    开单人员 TEXT,
    业务员 TEXT,
    付款方式 TEXT,
    进货单号 TEXT,
    产品名称 TEXT,
    产品编码 TEXT,
    规格 TEXT,
    材质 TEXT,
    颜色 TEXT,
    调拨数量 REAL,
    销售价格 REAL,
    总金额 REAL,
    产地 TEXT,
    仓库 TEXT,
    计重单位 TEXT,
    备注 TEXT,
    型号 TEXT,
    打印 INTEGER DEFAULT 0,
    报表日期 TEXT,
    实发数量 REAL,
    实发件数 REAL,
    成本价 REAL,
    成本金额 REAL,
    销售结算 TEXT,
    发票号 TEXT,
    作废标记 INTEGER DEFAULT 0,
    传送标记 INTEGER DEFAULT 0,
    发票金额 REAL DEFAULT 0,
    调拨件数 INTEGER,
    执行部门 TEXT,
    运费 REAL DEFAULT 0,
    吊费 REAL DEFAULT 0,
    流水号 INTEGER PRIMARY KEY AUTOINCREMENT
);
INSERT INTO c_xs_新 (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 购货单位编码, 销售类别, 开单日期, 有效日期, 开单人员,
                     业务员, 付款方式, 进货单号, 产品名称, 产品编码, 规格, 材质, 颜色, 调拨数量, 销售价格, 总金额, 产地, 仓库,
                     计重单位, 备注, 型号, 打印, 报表日期, 实发数量, 实发件数, 成本价, 成本金额, 销售结算, 发票号, 作废标记,
                     传送标记, 发票金额, 调拨件数, 执行部门, 运费, 吊费, 流水号)
SELECT 销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 购货单位编码, 销售类别, 开单日期, 有效日期, 开单人员, 业务员, 付款方式,
       进货单号, 产品名称, 产品编码, 规格, 材质, 颜色, 调拨数量, 销售价格, 总金额, 产地, 仓库, 计重单位, 备注, 型号, 打印, 报表日期,
       实发数量, 实发件数, 成本价, 成本金额, 销售结算, 发票号, 作废标记, 传送标记, 发票金额, 调拨件数, 执行部门, 运费, 吊费,
       row_number() OVER (ORDER BY rowid)
FROM c_xs;
DROP TABLE c_xs;
ALTER TABLE c_xs_新 RENAME TO c_xs;

CREATE UNIQUE INDEX c_xs_销售调单 ON c_xs (销售调单);
CREATE INDEX c_xs_销售调拨单号 ON c_xs (销售调拨单号, 分录id);
CREATE INDEX c_xs_进货单号 ON c_xs (进货单号);
CREATE INDEX c_xs_销售结算 ON c_xs (销售结算);
CREATE INDEX c_xs_打印 ON c_xs (打印, 销售调拨单号, 分录id);
CREATE INDEX c_xs_购货单位 ON c_xs (购货单位, 销售结算);
CREATE INDEX c_xs_无发票号 ON c_xs (销售部门, 购货单位) WHERE 发票号 IS NULL;
CREATE INDEX c_xs_报表日期 ON c_xs (报表日期);
CREATE INDEX c_xs_购货单位_开单日期 ON c_xs (购货单位, 开单日期);
CREATE INDEX c_xs_购货单位_报表日期 ON c_xs (购货单位, 报表日期);
CREATE INDEX c_xs_开单日期_购货单位 ON c_xs (开单日期, 购货单位);
-- The indexes the lists are read along end on the key, as their orders do: a file's index holds it last
-- anyway (it is the rowid), a server's only when it is named.
CREATE INDEX c_xs_打印_顺序 ON c_xs (打印, coalesce(销售调拨单号, ''), coalesce(分录id, 0), coalesce(销售调单, ''), 流水号);
CREATE INDEX c_xs_未确认_顺序 ON c_xs (coalesce(销售调拨单号, ''), coalesce(分录id, 0), coalesce(销售调单, ''), 流水号)
    WHERE 报表日期 IS NULL;
CREATE INDEX c_xs_未结算 ON c_xs (coalesce(购货单位, ''), coalesce(销售调单, ''), coalesce(销售调拨单号, ''), coalesce(分录id, 0), 流水号,
                                 调拨数量, 实发数量, 总金额) WHERE 销售结算 IS NULL;

-- The views over the lines, as they were.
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

CREATE VIEW v_jxc_xs AS
SELECT x.销售调单,
       coalesce(j.产品编码, x.产品编码) AS 产品编码,
       coalesce(j.产品名称, x.产品名称) AS 产品名称,
       coalesce(j.规格, x.规格) AS 规格,
       coalesce(j.材质, x.材质) AS 材质,
       j.等级 AS 等级,
       coalesce(j.颜色, x.颜色) AS 颜色,
       j.供应商 AS 供应商,
       x.销售部门,
       x.实发数量,
       x.报表日期
FROM c_xs x
LEFT JOIN c_jh j ON j.进货号 = x.进货单号;
