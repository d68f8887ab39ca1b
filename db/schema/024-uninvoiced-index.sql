-- Settlement and invoicing: the uninvoiced sales list's index holds only the lines without an invoice number

-- The list selects those lines in the order of organisation and customer. Copying invoice numbers onto lines
-- takes them out of this index and moves no entry of a line that has its number already.
DROP INDEX c_xs_发票号;
CREATE INDEX c_xs_无发票号 ON c_xs (销售部门, 购货单位) WHERE 发票号 IS NULL;
