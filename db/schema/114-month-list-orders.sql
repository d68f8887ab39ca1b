-- Purchase and sales reports: the orders the monthly lists are read in, a page at a time, from an index

-- Monthly sales lists: by customer, date and id, a missing customer first.
CREATE INDEX qm_month_xs_顺序 ON qm_month_xs (coalesce(yh, ''), rq, id);
CREATE INDEX qm_month_xs__顺序 ON qm_month_xs_ (coalesce(yh, ''), rq, id);

-- Monthly purchase lists: by branch, supplier, date and id.
CREATE INDEX qm_month_jh_顺序 ON qm_month_jh (coalesce(bm, ''), coalesce(gys, ''), rq, id);
CREATE INDEX qm_month_jh__顺序 ON qm_month_jh_ (coalesce(bm, ''), coalesce(gys, ''), rq, id);
