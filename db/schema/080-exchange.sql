-- Central exchange: the invoice register, and what the exchange's selections need on the tables it sends

-- The invoice register: the exchange sends it by 发票项目, the invoice lookup lists it by number and
-- organisation. Nothing adds rows but the head office's own tools; texts are stored trimmed.
CREATE TABLE cw_fp_jh (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    发票号 TEXT,
    发票项目 TEXT,
    机构名称 TEXT,
    用户名称 TEXT,
    开票日期 TEXT,
    数量 REAL,
    金额 REAL,
    税额 REAL,
    备注 TEXT,
    传送标记 INTEGER DEFAULT 0
);
CREATE INDEX cw_fp_jh_发票号 ON cw_fp_jh (发票号);
CREATE INDEX cw_fp_jh_机构名称 ON cw_fp_jh (机构名称, 发票号);
CREATE INDEX cw_fp_jh_发票项目 ON cw_fp_jh (发票项目);

-- The exchange flags uploaded organisation units by their name. The flag itself has no index: the
-- writes that set it stay in-place updates on the server, and a run reads the rows due in one scan.
CREATE INDEX t_jgsz_机构名称 ON t_jgsz (机构名称);
