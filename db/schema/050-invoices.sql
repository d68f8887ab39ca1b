-- Invoices: what the invoice entry windows, the VAT invoice view, the card pickers and the invoice queries select
-- the invoice rows by. The tables themselves came with the settlement lists.

-- One invoice (every row of an invoice number), the rows of one goods line, a partner's rows by date (the
-- queries, and the counterparty delete's check of gys and yh), and every row of a date range.
CREATE INDEX qm_cgfp_fph ON qm_cgfp (fph);
CREATE INDEX qm_cgfp_rkh ON qm_cgfp (rkh, rq);
CREATE INDEX qm_cgfp_gys ON qm_cgfp (gys, rq);
CREATE INDEX qm_cgfp_rq ON qm_cgfp (rq);

CREATE INDEX qm_xsfp_fph ON qm_xsfp (fph);
CREATE INDEX qm_xsfp_xsdh ON qm_xsfp (xsdh);
CREATE INDEX qm_xsfp_yh ON qm_xsfp (yh, rq);
CREATE INDEX qm_xsfp_rq ON qm_xsfp (rq);

-- The sales invoice query lists a customer's cards of a year in date order.
CREATE INDEX cw_hsk_xs_用户名称 ON cw_hsk_xs (用户名称, 申请时间);
-- The purchase invoice window lists a supplier's cards of the user's organisation.
CREATE INDEX cw_hsk_jh_用户名称 ON cw_hsk_jh (用户名称, 机构名称);
