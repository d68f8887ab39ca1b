-- Inventory: the orders the stock lists are read in, a page at a time, from an index

-- Company stock: open received cards by name, 规格 and number, a missing name or 规格 first.
CREATE INDEX c_jh_库存顺序 ON c_jh (coalesce(产品名称, ''), coalesce(规格, ''), 进货号) WHERE 标记 = 0 AND 入库日期 IS NOT NULL;

-- Available stock: open cards by name, 规格, 材质, 颜色, 产地 and number.
CREATE INDEX c_jh_可用顺序 ON c_jh (产品名称, 规格, coalesce(材质, ''), coalesce(颜色, ''), coalesce(产地, ''), 进货号) WHERE 标记 = 0;
