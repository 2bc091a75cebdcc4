-- QTM source database: the local database that the data-file loader fills from the QTM
-- station's files, one SampleData row per file and one SampleIndv row per value line.
--
-- SampleID is assigned by the database when the loader stores the SampleData row. The header
-- columns are exactly those the loader writes. The measure columns of SampleIndv are those the
-- station's files name in their column line: a file may only name columns that exist here.
-- Every source field that the options dialog offers for QTM is a column here.
--
-- Tables are STRICT: a number written as text is converted, other text is refused. Date-times
-- are text 'yyyy-MM-dd HH:mm:ss'.
-- Script rules (the loader splits on semicolons): no semicolon inside a statement, comments only
-- on lines of their own.

CREATE TABLE SampleData (
    SampleID INTEGER PRIMARY KEY AUTOINCREMENT,
    DateTime TEXT CHECK (DateTime IS strftime('%Y-%m-%d %H:%M:%S', DateTime)),
    Device TEXT,
    Machine TEXT,
    BatchSize INTEGER,
    Measured INTEGER
) STRICT;

CREATE INDEX ix_SampleData_DateTime ON SampleData (DateTime);

CREATE TABLE SampleIndv (
    SampleID INTEGER NOT NULL,
    IndvID INTEGER NOT NULL,
    GW REAL,
    SL REAL,
    SY REAL,
    RP REAL,
    ST REAL,
    VN REAL,
    PO REAL,
    IO REAL,
    PC REAL,
    IC REAL,
    PD REAL,
    ID REAL,
    IW REAL,
    CT REAL,
    DT REAL,
    CL REAL,
    DL REAL,
    VT REAL,
    VE REAL,
    VA REAL,
    VP REAL,
    HP REAL,
    DD REAL,
    DC REAL,
    MP REAL,
    DY REAL,
    MM REAL,
    DP REAL,
    Circumference REAL,
    PressureDrop REAL,
    Ventilation REAL,
    Length REAL,
    Hardness REAL,
    PRIMARY KEY (SampleID, IndvID)
) STRICT
