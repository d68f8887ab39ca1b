-- Application shell: every save on a server writes a mark of its own with its rows, so a save
-- whose COMMIT answer was lost is looked up by what it wrote, never by a transaction id or a
-- document number (both can be handed out again after a crash).
CREATE TABLE 保存标记 (
    标记码 TEXT NOT NULL PRIMARY KEY,
    保存时间 TEXT NOT NULL
);
CREATE INDEX 保存标记_保存时间 ON 保存标记 (保存时间);
