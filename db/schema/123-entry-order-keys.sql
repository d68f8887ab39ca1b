-- Name lists and the rights catalogue: a number of each row's own, in the order the rows were entered

-- These lists are shown in the order their rows were entered. The row's address gives that order only
-- until the server updates a row (a mended text, a trimmed group) or a vacuum rewrites the table; 序号
-- keeps it, numbered in the order the rows are stored now.
CREATE TABLE qm_b_dw_新 (
    单位名称 TEXT,
    序号 INTEGER PRIMARY KEY AUTOINCREMENT
);
INSERT INTO qm_b_dw_新 (单位名称, 序号) SELECT 单位名称, row_number() OVER (ORDER BY rowid) FROM qm_b_dw;
DROP TABLE qm_b_dw;
ALTER TABLE qm_b_dw_新 RENAME TO qm_b_dw;
CREATE UNIQUE INDEX qm_b_dw_单位名称 ON qm_b_dw (单位名称);

CREATE TABLE qm_b_fyxm_新 (
    费用名称 TEXT,
    序号 INTEGER PRIMARY KEY AUTOINCREMENT
);
INSERT INTO qm_b_fyxm_新 (费用名称, 序号) SELECT 费用名称, row_number() OVER (ORDER BY rowid) FROM qm_b_fyxm;
DROP TABLE qm_b_fyxm;
ALTER TABLE qm_b_fyxm_新 RENAME TO qm_b_fyxm;
CREATE UNIQUE INDEX qm_b_fyxm_费用名称 ON qm_b_fyxm (费用名称);

CREATE TABLE qm_b_pjxm_新 (
    票据名称 TEXT,
    序号 INTEGER PRIMARY KEY AUTOINCREMENT
);
INSERT INTO qm_b_pjxm_新 (票据名称, 序号) SELECT 票据名称, row_number() OVER (ORDER BY rowid) FROM qm_b_pjxm;
DROP TABLE qm_b_pjxm;
ALTER TABLE qm_b_pjxm_新 RENAME TO qm_b_pjxm;
CREATE UNIQUE INDEX qm_b_pjxm_票据名称 ON qm_b_pjxm (票据名称);

CREATE TABLE x_quanxian_新 (
    组 TEXT,
    权限 TEXT,
    编号 TEXT UNIQUE,
    序号 INTEGER PRIMARY KEY AUTOINCREMENT
);
INSERT INTO x_quanxian_新 (组, 权限, 编号, 序号) SELECT 组, 权限, 编号, row_number() OVER (ORDER BY rowid) FROM x_quanxian;
DROP TABLE x_quanxian;
ALTER TABLE x_quanxian_新 RENAME TO x_quanxian;
