-- Application shell: document counters, audit log, code widths, rights, function catalogue

-- One row per organisation; each counter holds the next value as nine zero-padded digits, null until first use.
CREATE TABLE xh (
    部门 TEXT NOT NULL PRIMARY KEY,
    qc_cgdh TEXT,
    qc_xsdh TEXT,
    费用登记号 TEXT,
    qc_sksj TEXT,
    yksqdh TEXT,
    kpsqdh TEXT,
    销售核算卡号 TEXT,
    进货核算卡号 TEXT,
    入库单 TEXT,
    销售调拨单 TEXT
);

-- Audit log; the writer probes with 流水号=0, so numbering must never hand out 0.
CREATE TABLE rz (
    流水号 INTEGER PRIMARY KEY AUTOINCREMENT,
    工号 TEXT,
    使用时间 TEXT,
    功能 TEXT,
    号码 TEXT,
    标记 INTEGER
);
CREATE INDEX rz_功能 ON rz (功能);

-- Code-scheme settings; no key: a duplicated 项目 is a state the main window must detect and report.
CREATE TABLE x_sys (
    项目 TEXT,
    内容 TEXT
);

-- Rights catalogue, shown as a tree grouped by 组.
CREATE TABLE x_quanxian (
    组 TEXT,
    权限 TEXT,
    编号 TEXT UNIQUE
);

-- Named right groups; quanxian is the scrambled right list.
CREATE TABLE x_group (
    xgroup TEXT,
    quanxian TEXT
);

-- Users' scrambled right lists; rybh is not unique because sign-in must detect duplicate rows.
CREATE TABLE x_ryquanxian (
    rybh TEXT,
    qx TEXT
);
CREATE INDEX x_ryquanxian_rybh ON x_ryquanxian (rybh);

-- Function catalogue; 编号 encodes the level: GG000000 group, GG0000NN entry, GGMM00NN sub-entry.
CREATE TABLE x_sysmenu (
    组 TEXT,
    编号 TEXT UNIQUE,
    名称 TEXT,
    动作 TEXT
);
