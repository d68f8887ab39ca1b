-- Purchase–sales–inventory statements: the statement table, the older statement table, the view of the sales lines
-- they count, and the date index a month's generation ranges over

-- One month of the statement per 报表日期: material rows, category and main-category subtotal rows, one total row,
-- beside the year-start rows (库存数 99999.999). 行类 tells the generated kinds apart: 0 a material or year-start
-- row, 1 a category subtotal, 2 a main-category subtotal, 3 the total row. The first columns keep the order the
-- year-start entry lists them in.
CREATE TABLE qm_jxc (
    流水号 INTEGER PRIMARY KEY AUTOINCREMENT,
    颜色 TEXT,
    年初数 REAL,
    物资名称 TEXT,
    物资代码 TEXT,
    规格 TEXT,
    材质 TEXT,
    等级 TEXT,
    期初数 REAL,
    本期进货数 REAL,
    累计进货数 REAL,
    本期销售数 REAL,
    累计销售数 REAL,
    报表日期 TEXT,
    分公司 TEXT,
    库存数 REAL,
    供货单位名称 TEXT,
    调整数 REAL,
    累计调整数 REAL,
    加工数 REAL,
    累计加工数 REAL,
    库存金额 REAL,
    行类 INTEGER DEFAULT 0
);
CREATE INDEX qm_jxc_报表日期 ON qm_jxc (报表日期, 库存数);

-- The older statement: receipts and sales alone, goods of several colours as one material.
CREATE TABLE jxcbb (
    流水号 INTEGER PRIMARY KEY AUTOINCREMENT,
    年初数 REAL,
    物资名称 TEXT,
    物资代码 TEXT,
    规格 TEXT,
    材质 TEXT,
    等级 TEXT,
    期初数 REAL,
    本期进货数 REAL,
    累计进货数 REAL,
    本期销售数 REAL,
    累计销售数 REAL,
    报表日期 TEXT,
    分公司 TEXT,
    库存数 REAL,
    供货单位名称 TEXT,
    库存金额 REAL,
    行类 INTEGER DEFAULT 0
);
CREATE INDEX jxcbb_报表日期 ON jxcbb (报表日期, 库存数);

-- One row per sales line, voided ones included, with the goods described as the stock card it draws on received
-- them (grade and supplier exist only there), so that a sale nets against the receipts of the same goods.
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

-- A month's processing orders by order date (receipts have their index on 入库日期 since step 005).
CREATE INDEX qm_jg_zdrq ON qm_jg (zdrq);
