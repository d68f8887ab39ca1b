-- Application shell: a save's mark is looked up by its code, a series' marks are read and pruned
-- by a range of codes, and a run's row is found by its code, each through this index; so marks
-- are pruned a short slice at a time, each slice deleted by its codes, and never hold a save up.
CREATE INDEX IF NOT EXISTS 保存标记_标记码 ON 保存标记 (标记码);
