-- Stored text is kept trimmed: the columns that queries compare or search are trimmed here once, the programs
-- write them trimmed, and queries compare the columns themselves, so that their indexes serve.

-- Keys: a key is trimmed only where no other row trims to the same text; such a pair stays as it was.
UPDATE c_jh SET 进货号 = trim(进货号)
WHERE 进货号 <> trim(进货号)
  AND trim(进货号) IN (SELECT trim(进货号) FROM c_jh GROUP BY trim(进货号) HAVING count(*) = 1);
-- References to a card follow it, unless they still name a card that kept its blanks.
UPDATE c_xs SET 进货单号 = trim(进货单号)
WHERE 进货单号 <> trim(进货单号) AND 进货单号 NOT IN (SELECT 进货号 FROM c_jh);
UPDATE jzb SET 入库单号 = trim(入库单号)
WHERE 入库单号 <> trim(入库单号) AND 入库单号 NOT IN (SELECT 进货号 FROM c_jh);

UPDATE pc_cp SET 名称 = trim(名称)
WHERE 名称 <> trim(名称) AND trim(名称) IN (SELECT trim(名称) FROM pc_cp GROUP BY trim(名称) HAVING count(*) = 1);
UPDATE pc_yhda SET 名称 = trim(名称)
WHERE 名称 <> trim(名称) AND trim(名称) IN (SELECT trim(名称) FROM pc_yhda GROUP BY trim(名称) HAVING count(*) = 1);
UPDATE x_sysmenu SET 编号 = trim(编号)
WHERE 编号 <> trim(编号) AND trim(编号) IN (SELECT trim(编号) FROM x_sysmenu GROUP BY trim(编号) HAVING count(*) = 1);

-- A card is awaiting receipt while 入库日期 is null; an empty or blank date meant the same.
UPDATE c_jh SET 入库日期 = nullif(trim(入库日期), '') WHERE 入库日期 <> trim(入库日期) OR trim(入库日期) = '';

UPDATE c_jh SET 供应商 = trim(供应商) WHERE 供应商 <> trim(供应商);
UPDATE c_jh SET 产品名称 = trim(产品名称) WHERE 产品名称 <> trim(产品名称);
UPDATE c_jh SET 产品编码 = trim(产品编码) WHERE 产品编码 <> trim(产品编码);
UPDATE c_jh SET 规格 = trim(规格) WHERE 规格 <> trim(规格);
UPDATE c_jh SET 产地 = trim(产地) WHERE 产地 <> trim(产地);
UPDATE c_xs SET 购货单位 = trim(购货单位) WHERE 购货单位 <> trim(购货单位);
UPDATE jzb SET 调拨单号 = trim(调拨单号) WHERE 调拨单号 <> trim(调拨单号);
UPDATE t_yhda SET 用户名称 = trim(用户名称) WHERE 用户名称 <> trim(用户名称);
UPDATE t_yhda SET 用户编码 = trim(用户编码) WHERE 用户编码 <> trim(用户编码);
UPDATE t_yhda SET 用户检索码 = trim(用户检索码) WHERE 用户检索码 <> trim(用户检索码);
UPDATE t_yhda SET 性质 = trim(性质) WHERE 性质 <> trim(性质);
UPDATE t_rybm SET 人员名称 = trim(人员名称) WHERE 人员名称 <> trim(人员名称);
UPDATE t_rybm SET login = trim(login) WHERE login <> trim(login);
UPDATE rz SET 工号 = trim(工号) WHERE 工号 <> trim(工号);
UPDATE rz SET 功能 = trim(功能) WHERE 功能 <> trim(功能);
UPDATE pc_fk SET 分库名称 = trim(分库名称) WHERE 分库名称 <> trim(分库名称);
UPDATE pc_cp SET 编码 = trim(编码) WHERE 编码 <> trim(编码);
UPDATE pc_yhda SET 编码 = trim(编码) WHERE 编码 <> trim(编码);
UPDATE x_quanxian SET 组 = trim(组) WHERE 组 <> trim(组);
UPDATE x_sysmenu SET 组 = trim(组) WHERE 组 <> trim(组);

-- Orders awaiting receipt are selected as "入库日期 is null" in number order.
DROP INDEX c_jh_未入库;
CREATE INDEX c_jh_入库日期 ON c_jh (入库日期, 进货号);
-- The price search narrows by the product code's leading text.
CREATE INDEX c_jh_产品编码 ON c_jh (产品编码);
-- A counterparty is in use while a sales line names it.
CREATE INDEX c_xs_购货单位 ON c_xs (购货单位);
-- The log viewer lists and deletes one user's rows.
CREATE INDEX rz_工号 ON rz (工号);
