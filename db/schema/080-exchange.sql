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

-- Each run selects the rows due for upload (flag 0) and flags them by their key: the few rows waiting
-- are found without reading the table, and the keys that had no index get one.
CREATE INDEX c_jh_待传送 ON c_jh (传送标记) WHERE 传送标记 = 0;
CREATE INDEX c_xs_待传送 ON c_xs (传送标记) WHERE 传送标记 = 0;
CREATE INDEX sksj_待传送 ON sksj (传送标记) WHERE 传送标记 = 0;
CREATE INDEX cw_yzf_待传送 ON cw_yzf (传送标记) WHERE 传送标记 = 0;
CREATE INDEX cw_hsk_xs_待传送 ON cw_hsk_xs (传送标记) WHERE 传送标记 = 0;
CREATE INDEX cw_fp_jh_待传送 ON cw_fp_jh (传送标记) WHERE 传送标记 = 0;
CREATE INDEX t_jgsz_待传送 ON t_jgsz (传送标记) WHERE 传送标记 = 0;
CREATE INDEX t_rybm_待传送 ON t_rybm (传送标记) WHERE 传送标记 = 0;
CREATE INDEX t_yhda_待传送 ON t_yhda (传送标记) WHERE 传送标记 = 0;
CREATE INDEX cw_zj_ini_待传送 ON cw_zj_ini (传送标记) WHERE 传送标记 = 0;
CREATE INDEX t_jgsz_机构名称 ON t_jgsz (机构名称);
