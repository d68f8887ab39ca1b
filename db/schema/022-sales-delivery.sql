-- Sales: what the delivery note prints of a sales line before its delivery is confirmed

-- 调拨件数: the pieces the note gives out on the line (实发件数 replaces them on paper once delivered).
-- 执行部门: the weights of the pieces the note gives out, printed under 件重.
ALTER TABLE c_xs ADD COLUMN 调拨件数 INTEGER;
ALTER TABLE c_xs ADD COLUMN 执行部门 TEXT;
