-- Query tools: the table registry and the field registry that the query windows offer

-- One row per table or view the ad-hoc query offers. i_id is the number the field registry and the
-- windows use; it is unique, so two desks cannot register one number.
CREATE TABLE g_ttn (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    i_id INTEGER NOT NULL,
    c_tname TEXT,
    c_tcode TEXT,
    c_tfname TEXT
);
CREATE UNIQUE INDEX g_ttn_i_id ON g_ttn (i_id);

-- One row per registered column, in id order; i_len is its width in the result grid (0: none).
CREATE TABLE g_jfn (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    i_id INTEGER NOT NULL,
    cfname TEXT,
    i_len INTEGER DEFAULT 0
);
CREATE INDEX g_jfn_i_id ON g_jfn (i_id, id);
