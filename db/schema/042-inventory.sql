-- Inventory: the stock card lists of the stock query and of card closing, and the adjustment notes

-- Stock card rows of the stock query; readers take the columns by position.
CREATE VIEW v_kc_hbj AS
SELECT 进货号,
       仓库,
       产地,
       产品名称,
       规格,
       材质,
       颜色,
       当前库存,
       件重,
       标记,
       入库日期,
       产品编码
FROM c_jh;

-- Received open stock cards as the closing window's receipt lookup lists them: the card number first and the
-- balance seventh, as in the closing list, so that a picked row gives the same boxes.
CREATE VIEW v_rkd_kkxh AS
SELECT 进货号 AS 入库单号,
       质保书号,
       产品名称,
       产品编码,
       规格,
       材质,
       当前库存,
       销售限价,
       产地,
       库位编号,
       入库日期,
       分公司 AS 进货分公司
FROM c_jh
WHERE 标记 = 0 AND 入库日期 IS NOT NULL;

-- One row per adjustment note: the gain or loss of a closed stock card (sl, signed tonnes) booked in the month
-- of tzrq. A card is adjusted once.
CREATE TABLE qm_tzd (
    jhh TEXT NOT NULL,
    tzrq TEXT,
    fgs TEXT,
    cp TEXT,
    bm TEXT,
    gg TEXT,
    cz TEXT,
    dj TEXT,
    ys TEXT,
    sl REAL DEFAULT 0,
    gys TEXT,
    tzr TEXT
);
CREATE UNIQUE INDEX qm_tzd_jhh ON qm_tzd (jhh);
CREATE INDEX qm_tzd_tzrq ON qm_tzd (tzrq);

-- The closing list takes one branch's open cards at or below a balance; the gain/loss and adjustment lists take
-- the closed cards by closing date; the stock value and the stock generation sum the open cards' balances.
CREATE INDEX c_jh_分公司 ON c_jh (分公司, 标记, 当前库存);
CREATE INDEX c_jh_销卡日期 ON c_jh (标记, 销卡日期);
CREATE INDEX c_jh_库存 ON c_jh (标记, 产品名称, 当前库存, 估计进价);
