-- Application shell: a save's mark is read only after a lost COMMIT and cleared by age when a
-- desk opens the set; a scan of a week's marks at those moments costs less than two index
-- entries written by every save. The marks of saves still to be looked up move with the table.
CREATE TABLE 保存标记_新 (
    标记码 TEXT NOT NULL,
    保存时间 TEXT NOT NULL
);
INSERT INTO 保存标记_新 (标记码, 保存时间) SELECT 标记码, 保存时间 FROM 保存标记;
DROP TABLE 保存标记;
ALTER TABLE 保存标记_新 RENAME TO 保存标记;
