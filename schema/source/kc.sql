-- KC test station source database (SQLite stand-in for the station's own file).
--
-- SampleData holds one row per sample (key SampleNumber, time stamp Time, header columns),
-- RodData one row per rod (Rod numbers the rods from 1).
-- The machine, product, shift and work-order columns are examples for the settings MachineField,
-- ProductField, UDF1Field and UDF2Field. The measurement columns are the station's, the names the
-- options dialog offers for the mapping rows: weight, pressure drop open and closed, filter
-- ventilation, size (circumference) and ovality.
--
-- Tables are STRICT: a number written as text is converted, other text is refused. Date-times
-- are text 'yyyy-MM-dd HH:mm:ss'.
-- Script rules (the loader splits on semicolons): no semicolon inside a statement, comments only
-- on lines of their own.

CREATE TABLE SampleData (
    SampleNumber INTEGER PRIMARY KEY,
    Time TEXT CHECK (Time IS strftime('%Y-%m-%d %H:%M:%S', Time)),
    Machine TEXT,
    Product TEXT,
    Shift TEXT,
    WorkOrder TEXT
) STRICT;

CREATE INDEX ix_SampleData_Time ON SampleData (Time);

CREATE TABLE RodData (
    SampleNumber INTEGER NOT NULL,
    Rod INTEGER NOT NULL,
    Weight REAL,
    PD REAL,
    PDClosed REAL,
    FilterVent REAL,
    Size REAL,
    Ovality REAL,
    PRIMARY KEY (SampleNumber, Rod)
) STRICT
