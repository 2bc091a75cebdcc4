-- Target QC database, SQLite form (the embedded target).
--
-- Tables are STRICT so that a value of the wrong kind is refused the way a server refuses it: a
-- number written as text is converted, anything else that is not a number is an error.
-- Date-times are text 'yyyy-MM-dd HH:mm:ss' (no "T", no fractions), which keeps ordering,
-- equality to the second and age tests correct on text. The CHECK on every date-time column
-- refuses any other form, so a mis-bound value fails loudly instead of sorting wrongly.
--
-- Codes (machine, product, device, the status row's workstation and software code) compare
-- without regard to letter case, as under SQL Server's default collation (NOCASE: ASCII letters).
--
-- Script rules (the loader splits on semicolons): no semicolon inside a statement, comments only
-- on lines of their own.

-- One inspection batch: one relayed sample.
CREATE TABLE xdatInspBatch (
    kcInspBatch INTEGER PRIMARY KEY AUTOINCREMENT,
    dtBatchDate TEXT CHECK (dtBatchDate IS strftime('%Y-%m-%d %H:%M:%S', dtBatchDate)),
    kcMachine TEXT COLLATE NOCASE,
    kcProduct TEXT COLLATE NOCASE,
    kcDevice TEXT COLLATE NOCASE,
    kcUDF1 TEXT,
    kcUDF2 TEXT,
    intSourceID INTEGER,
    dtUpdated TEXT CHECK (dtUpdated IS strftime('%Y-%m-%d %H:%M:%S', dtUpdated)),
    dtActivation TEXT CHECK (dtActivation IS strftime('%Y-%m-%d %H:%M:%S', dtActivation)),
    ExType INTEGER NOT NULL DEFAULT 0,
    kcRun INTEGER,
    kcProfile INTEGER,
    intBatchSize INTEGER,
    strComments TEXT,
    strModifier TEXT
) STRICT;

-- Duplicate test and history: the newest batches of one device.
CREATE INDEX ix_xdatInspBatch_device_date ON xdatInspBatch (kcDevice, dtBatchDate);
-- The batches of one run.
CREATE INDEX ix_xdatInspBatch_run ON xdatInspBatch (kcRun);
-- The run's recount at every save: the counted batches of one run by date, so the count reads one
-- index range (nothing but the index: it holds every column the recount names) and the newest
-- date one entry, however large the run.
CREATE INDEX ix_xdatInspBatch_run_counted ON xdatInspBatch (kcRun, dtBatchDate, ExType, dtActivation)
    WHERE ExType <> 1 AND dtActivation IS NOT NULL;
-- The batch save opens its insert on the rows of the sample key.
CREATE INDEX ix_xdatInspBatch_source ON xdatInspBatch (intSourceID);

-- One measured value of a batch.
CREATE TABLE xdatInspBatchIndv (
    kcInspBatch INTEGER NOT NULL,
    kcInspItem INTEGER NOT NULL,
    InspCounter INTEGER NOT NULL,
    InspValue REAL,
    ynExclude INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (kcInspBatch, kcInspItem, InspCounter)
) STRICT;

-- Statistics of one inspection item in one batch.
CREATE TABLE xdatInspBatchStat (
    kcInspBatch INTEGER NOT NULL,
    kcInspItem INTEGER NOT NULL,
    Minimum REAL,
    Maximum REAL,
    Mean REAL,
    SD REAL,
    CoV REAL,
    Rng REAL,
    intSize INTEGER,
    PRIMARY KEY (kcInspBatch, kcInspItem)
) STRICT;

-- One production run of a machine per day and machine activation.
CREATE TABLE xdatMachineRun (
    kcRun INTEGER PRIMARY KEY AUTOINCREMENT,
    kcMachine TEXT COLLATE NOCASE,
    dtRunDate TEXT CHECK (dtRunDate IS strftime('%Y-%m-%d %H:%M:%S', dtRunDate)),
    dtRepDate TEXT CHECK (dtRepDate IS strftime('%Y-%m-%d %H:%M:%S', dtRepDate)),
    dtActivation TEXT CHECK (dtActivation IS strftime('%Y-%m-%d %H:%M:%S', dtActivation)),
    kcProduct TEXT COLLATE NOCASE,
    strProductDesc TEXT,
    kcProfile INTEGER,
    kcUDF1 TEXT,
    kcUDF2 TEXT,
    intSamples INTEGER,
    dtLast TEXT CHECK (dtLast IS strftime('%Y-%m-%d %H:%M:%S', dtLast)),
    dtUpdated TEXT CHECK (dtUpdated IS strftime('%Y-%m-%d %H:%M:%S', dtUpdated)),
    strSource TEXT
) STRICT;

-- One run per machine, day and activation, however many relays save into it at once; a machine
-- without an activation date-time (NULL) counts as one activation. The batch save finds its run
-- through this key.
CREATE UNIQUE INDEX ux_xdatMachineRun_identity
    ON xdatMachineRun (kcMachine, dtRunDate, COALESCE(dtActivation, ''));

CREATE TABLE xlutMachine (
    kcMachine TEXT COLLATE NOCASE PRIMARY KEY,
    kcMachineType INTEGER,
    strMachineDesc TEXT,
    kcProduct TEXT COLLATE NOCASE,
    kcUDF1 TEXT,
    kcUDF2 TEXT,
    kcProductType INTEGER,
    dtActivation TEXT CHECK (dtActivation IS strftime('%Y-%m-%d %H:%M:%S', dtActivation))
) STRICT;

CREATE INDEX ix_xlutMachine_type ON xlutMachine (kcMachineType);

CREATE TABLE xlutMachineType (
    kcMachineType INTEGER PRIMARY KEY,
    strMachineTypeDesc TEXT
) STRICT;

CREATE TABLE xlutProduct (
    kcProduct TEXT COLLATE NOCASE PRIMARY KEY,
    kcProductType INTEGER,
    strProductDesc TEXT,
    kcProfile INTEGER
) STRICT;

CREATE INDEX ix_xlutProduct_type ON xlutProduct (kcProductType);

CREATE TABLE xlutProductType (
    kcProductType INTEGER PRIMARY KEY,
    strProductTypeDesc TEXT
) STRICT;

CREATE TABLE xlutInspItem (
    kcInspItem INTEGER PRIMARY KEY,
    strInspItemDesc TEXT,
    kcInspItemLib INTEGER,
    kcProductType INTEGER,
    strFormat TEXT
) STRICT;

-- Mapping resolution: the item of a library entry for a product type.
CREATE INDEX ix_xlutInspItem_lib_type ON xlutInspItem (kcInspItemLib, kcProductType);

CREATE TABLE xlutInspItemLib (
    kcInspItemLib INTEGER PRIMARY KEY,
    strInspItemDesc TEXT
) STRICT;

CREATE TABLE xlutDevice (
    kcDevice TEXT COLLATE NOCASE PRIMARY KEY,
    strDeviceDesc TEXT
) STRICT;

-- The QC database's system configuration: one row.
CREATE TABLE xcftSystem (
    ynLogStartup INTEGER,
    intSyncTol INTEGER
) STRICT;

-- One status row per workstation and relay.
CREATE TABLE xlogAppStatus (
    strWorkstation TEXT COLLATE NOCASE NOT NULL,
    strSoftwareCode TEXT COLLATE NOCASE NOT NULL,
    strVersion TEXT,
    dtStartup TEXT CHECK (dtStartup IS strftime('%Y-%m-%d %H:%M:%S', dtStartup)),
    dtServer TEXT CHECK (dtServer IS strftime('%Y-%m-%d %H:%M:%S', dtServer)),
    dtLocal TEXT CHECK (dtLocal IS strftime('%Y-%m-%d %H:%M:%S', dtLocal)),
    strMode TEXT,
    intType INTEGER,
    strRecent TEXT,
    intSpd INTEGER,
    kcBatchID INTEGER,
    strLSF TEXT,
    PRIMARY KEY (strWorkstation, strSoftwareCode)
) STRICT;

-- Append-only event log.
CREATE TABLE xlogStartup (
    dtDateTime TEXT CHECK (dtDateTime IS strftime('%Y-%m-%d %H:%M:%S', dtDateTime)),
    strWorkstation TEXT COLLATE NOCASE,
    strWinLogin TEXT,
    strLevel TEXT,
    strScrRes TEXT,
    strVersion TEXT,
    strMode TEXT,
    strSoftwareCode TEXT COLLATE NOCASE,
    kcInspBatch INTEGER,
    strDetails TEXT
) STRICT;

-- The settled-deletion look-up and the console find a batch's audit rows by its key; without
-- this index they read the whole log.
CREATE INDEX ix_xlogStartup_batch ON xlogStartup (kcInspBatch);
