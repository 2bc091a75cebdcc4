-- SNUS source database: the local database that the data-file loader fills from the weight
-- scale / pouch counter's files, one SampleData row per file and one SampleIndv row per pouch.
--
-- SampleID is assigned by the database when the loader stores the SampleData row. The columns
-- are exactly those the loader writes.
--
-- Tables are STRICT: a number written as text is converted, other text is refused. Date-times
-- are text 'yyyy-MM-dd HH:mm:ss'.
-- Script rules (the loader splits on semicolons): no semicolon inside a statement, comments only
-- on lines of their own.

CREATE TABLE SampleData (
    SampleID INTEGER PRIMARY KEY AUTOINCREMENT,
    DateTime TEXT CHECK (DateTime IS strftime('%Y-%m-%d %H:%M:%S', DateTime)),
    Machine TEXT,
    Product TEXT,
    Comment TEXT,
    BatchSize INTEGER,
    PackCount INTEGER
) STRICT;

CREATE INDEX ix_SampleData_DateTime ON SampleData (DateTime);

CREATE TABLE SampleIndv (
    SampleID INTEGER NOT NULL,
    IndvID INTEGER NOT NULL,
    Weight REAL,
    PackCount INTEGER,
    PRIMARY KEY (SampleID, IndvID)
) STRICT
