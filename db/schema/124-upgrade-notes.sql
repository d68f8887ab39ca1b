-- What an upgrade has to tell the user once (records renamed so that mending merges none), and the
-- counters of the keys steps 122 and 123 added under the names a freshly made table gives them
-- (done in code after this script, db/keycounters.h).
CREATE TABLE IF NOT EXISTS 升级说明 (
    次序 INTEGER,
    说明 TEXT
);
