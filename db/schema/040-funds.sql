-- Funds: receipts and payments, expense and freight registrations, opening fund balances, and the views the
-- entry windows list them through

-- One row per receipt (金额 positive) or payment (金额 negative). Dates are ISO text; texts are stored trimmed.
-- ID is the row's identity, which the central exchange names when a number occurs twice there.
CREATE TABLE sksj (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    收款单号 TEXT NOT NULL,
    收款日期 TEXT,
    经收人 TEXT,
    属性 TEXT,
    收款机构名称 TEXT,
    银行 TEXT,
    收据性质 TEXT,
    付款单位名称 TEXT,
    款项用途 TEXT,
    票据种类 TEXT,
    票据号 TEXT,
    金额 REAL DEFAULT 0,
    承兑到期日 TEXT,
    备注摘要 TEXT,
    委托代收单位 TEXT,
    传送标记 INTEGER DEFAULT 0
);
CREATE UNIQUE INDEX sksj_收款单号 ON sksj (收款单号);
-- The ledgers select one counterparty's or one bank's documents from a date on; the entry list a date range.
CREATE INDEX sksj_付款单位名称 ON sksj (付款单位名称, 收款日期);
CREATE INDEX sksj_银行 ON sksj (银行, 收款日期);
CREATE INDEX sksj_收款日期 ON sksj (收款日期);

-- The entry list: the documents in the order the save writes their columns; 金额 is the twelfth.
CREATE VIEW v_sksj AS
SELECT 收款单号,
       收款日期,
       经收人,
       属性,
       收款机构名称,
       银行,
       收据性质,
       付款单位名称,
       款项用途,
       票据种类,
       票据号,
       金额,
       承兑到期日,
       备注摘要
FROM sksj;

-- One row per expense or freight registration: 金额 positive when the company paid, negative when it received.
-- 实际金额 stays null until the registration is confirmed; a confirmed row has 金额 = 实际金额.
CREATE TABLE cw_yzf (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    费用登记号 TEXT NOT NULL,
    申请机构名称 TEXT,
    记帐人员 TEXT,
    申请日期 TEXT,
    费用名称 TEXT,
    相关单据 TEXT,
    单据号 TEXT,
    重量 REAL DEFAULT 0,
    运输起点 TEXT,
    运输终点 TEXT,
    单价 REAL DEFAULT 0,
    金额 REAL DEFAULT 0,
    费用承担机构 TEXT,
    最终承担用户 TEXT,
    银行 TEXT,
    简要说明 TEXT,
    原因 TEXT,
    实际金额 REAL,
    传送标记 INTEGER DEFAULT 0
);
CREATE UNIQUE INDEX cw_yzf_费用登记号 ON cw_yzf (费用登记号);
CREATE INDEX cw_yzf_最终承担用户 ON cw_yzf (最终承担用户, 申请日期);
CREATE INDEX cw_yzf_银行 ON cw_yzf (银行, 申请日期);
-- The confirmation lists the unconfirmed registrations of one organisation.
CREATE INDEX cw_yzf_申请机构名称 ON cw_yzf (申请机构名称, 实际金额);

-- The registration list: the registration number first, then the columns in the order the save writes them.
CREATE VIEW v_cw_yzf AS
SELECT 费用登记号,
       申请机构名称,
       记帐人员,
       申请日期,
       费用名称,
       相关单据,
       单据号,
       重量,
       运输起点,
       运输终点,
       单价,
       金额,
       费用承担机构,
       最终承担用户,
       银行,
       简要说明,
       原因,
       实际金额
FROM cw_yzf;

-- The opening fund balance of a counterparty: one net figure, positive when the company holds the
-- counterparty's money; the ledgers find it by the counterparty's name.
CREATE TABLE cw_zj_ini (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    用户名 TEXT NOT NULL,
    初始值 REAL DEFAULT 0,
    日期 TEXT,
    备注 TEXT,
    传送标记 INTEGER DEFAULT 0
);
CREATE UNIQUE INDEX cw_zj_ini_用户名 ON cw_zj_ini (用户名);
