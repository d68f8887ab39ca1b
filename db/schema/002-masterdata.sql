-- Master data: products, customer classes, staff, organisation units, warehouses, origins, piece weights, counterparties

-- Product code tree; tree nodes carry only the name, so names must not repeat.
CREATE TABLE pc_cp (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    编码 TEXT,
    名称 TEXT,
    jc TEXT,
    属性 INTEGER DEFAULT 0,
    规格 TEXT,
    材质 TEXT,
    库存上限 REAL,
    库存下限 REAL,
    库存数 REAL,
    销售数 REAL,
    传送标记 INTEGER DEFAULT 0
);
CREATE UNIQUE INDEX pc_cp_名称 ON pc_cp (名称);
CREATE INDEX pc_cp_编码 ON pc_cp (编码);

-- Customer-class tree, numbered like the product tree.
CREATE TABLE pc_yhda (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    编码 TEXT,
    名称 TEXT,
    jc TEXT,
    属性 INTEGER DEFAULT 0
);
CREATE UNIQUE INDEX pc_yhda_名称 ON pc_yhda (名称);
CREATE INDEX pc_yhda_编码 ON pc_yhda (编码);

-- Staff and logins; login is not unique because sign-in must detect and refuse duplicates.
CREATE TABLE t_rybm (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    人员名称 TEXT,
    login TEXT,
    人员编码 TEXT,
    人员暗码 TEXT,
    机构名称 TEXT,
    机构编码 TEXT,
    系统权限 TEXT,
    传送标记 INTEGER DEFAULT 0
);
CREATE INDEX t_rybm_login ON t_rybm (login);

-- Organisation units; the code proposal can repeat a code, so it is indexed but not unique.
CREATE TABLE t_jgsz (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    机构编码 TEXT,
    机构名称 TEXT,
    机构性质 TEXT,
    机构说明 TEXT,
    传送标记 INTEGER DEFAULT 0
);
CREATE INDEX t_jgsz_机构编码 ON t_jgsz (机构编码);

-- Warehouses; the identity comes first because import and exchange leave the first column to the database.
CREATE TABLE pc_fk (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    分库名称 TEXT,
    ccf REAL
);

-- Origins; the grid relies on the order id, 产地, jc.
CREATE TABLE pc_cd (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    产地 TEXT,
    jc TEXT
);

-- Piece weights of received lots, linked to the lot by 入库单号 only.
CREATE TABLE jzb (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    入库单号 TEXT,
    件号 TEXT,
    件重 REAL,
    调拨单号 TEXT
);
CREATE INDEX jzb_入库单号 ON jzb (入库单号);

-- Counterparties; documents refer to them by 用户名称, the card by 用户编码; neither is enforced unique.
CREATE TABLE t_yhda (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    用户编码 TEXT,
    用户名称 TEXT,
    用户检索码 TEXT,
    用户简称 TEXT,
    单位法人 TEXT,
    性质 TEXT,
    邮编 TEXT,
    地址 TEXT,
    信箱 TEXT,
    负责分公司 TEXT,
    开户银行 TEXT,
    帐号 TEXT,
    税号 TEXT,
    备注 TEXT,
    联系电话 TEXT,
    期初日期 TEXT,
    期初余额 REAL,
    本期借方 REAL,
    本期贷方 REAL,
    期末余额 REAL,
    传送标记 INTEGER DEFAULT 0,
    信用等级 REAL,
    省 TEXT,
    市 TEXT,
    单位分类 TEXT,
    行业特点 TEXT
);
CREATE INDEX t_yhda_用户名称 ON t_yhda (用户名称);
CREATE INDEX t_yhda_用户编码 ON t_yhda (用户编码);

-- Counterparty list; lists read the code from the second column.
CREATE VIEW v_yhda AS
SELECT 用户名称,
       用户编码,
       用户检索码,
       用户简称,
       性质,
       负责分公司,
       单位法人,
       联系电话,
       地址,
       开户银行,
       帐号,
       税号
FROM t_yhda;
