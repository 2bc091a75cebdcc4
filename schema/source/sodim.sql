-- SODIM test station source database (SQLite stand-in for the station's own file).
--
-- One row per measured rod. The rows of one sample share ReservedCounter, and the last rod
-- (IsLastRod = 1) stands for the sample in the scan and carries the header values.
-- ReservedFlag = 1 marks a sample the relay has taken.
-- The machine, product, shift and work-order columns and the measurement columns are examples
-- for the settings MachineField, ProductField, UDF1Field, UDF2Field and the mapping rows.
--
-- Tables are STRICT: a number written as text is converted, other text is refused. Date-times
-- are text 'yyyy-MM-dd HH:mm:ss'.
-- Script rules (the loader splits on semicolons): no semicolon inside a statement, comments only
-- on lines of their own.

CREATE TABLE QualityTests (
    ReservedCounter INTEGER NOT NULL,
    DateTime TEXT CHECK (DateTime IS strftime('%Y-%m-%d %H:%M:%S', DateTime)),
    RodID INTEGER NOT NULL,
    IsLastRod INTEGER NOT NULL DEFAULT 0,
    ReservedFlag INTEGER NOT NULL DEFAULT 0,
    Machine TEXT,
    Product TEXT,
    Shift TEXT,
    WorkOrder TEXT,
    Weight REAL,
    Circumference REAL,
    Length REAL,
    PressureDrop REAL,
    Ventilation REAL,
    Hardness REAL,
    PRIMARY KEY (ReservedCounter, RodID)
) STRICT;

CREATE INDEX ix_QualityTests_DateTime ON QualityTests (DateTime)
