-- What each upgrade renamed or mended that a clerk types or finds a record by, kept for good: each desk
-- tells an upgrade's lines once at its own first start after it (it keeps what it has told), the audit log
-- gets them as rows, and the value an identity had before (its bytes as hex) finds the value it has now.
-- Step 121's code makes the table when it is the step that fills it; the lines an earlier program noted
-- for telling come along.
CREATE TABLE IF NOT EXISTS 升级改名 (
    次序 INTEGER,
    升级号 TEXT,
    表名 TEXT,
    列名 TEXT,
    原值 TEXT,
    旧值 TEXT,
    新值 TEXT,
    说明 TEXT,
    已记日志 INTEGER DEFAULT 0
);
INSERT INTO 升级改名 (次序, 升级号, 说明, 已记日志)
SELECT 次序 + coalesce((SELECT max(次序) FROM 升级改名), 0), 'step124', 说明, 0 FROM 升级说明;
DROP TABLE 升级说明;
