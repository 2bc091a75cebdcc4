-- Target QC database, SQL Server form.
--
-- Keys are IDENTITY columns: read a new key back with SCOPE_IDENTITY() or OUTPUT INSERTED, not
-- @@IDENTITY, which a trigger can spoil. Date-times are datetime, holding local wall-clock time.
-- Text is nvarchar. The statements run one by one (no GO separators).
--
-- Script rules (the loader splits on semicolons): no semicolon inside a statement, comments only
-- on lines of their own.
--
-- Before loading, turn on row versioning for the new database (outside any transaction, with no
-- other connection to it), so that a save's recount does not wait on other relays' batches that
-- are not committed yet, nor deadlock with them:
--   ALTER DATABASE CURRENT SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE

-- One inspection batch: one relayed sample.
CREATE TABLE xdatInspBatch (
    kcInspBatch int IDENTITY(1,1) PRIMARY KEY,
    dtBatchDate datetime,
    kcMachine nvarchar(50),
    kcProduct nvarchar(50),
    kcDevice nvarchar(50),
    kcUDF1 nvarchar(50),
    kcUDF2 nvarchar(50),
    intSourceID int,
    dtUpdated datetime,
    dtActivation datetime,
    ExType smallint NOT NULL DEFAULT 0,
    kcRun int,
    kcProfile int,
    intBatchSize smallint,
    strComments nvarchar(max),
    strModifier nvarchar(50)
);

-- Duplicate test and history: the newest batches of one device.
CREATE INDEX ix_xdatInspBatch_device_date ON xdatInspBatch (kcDevice, dtBatchDate);
-- The batches of one run.
CREATE INDEX ix_xdatInspBatch_run ON xdatInspBatch (kcRun);
-- The run's recount at every save: the batches of one run by date, with what tells whether they
-- count, so the count reads one index range and the newest date one entry however large the run.
-- Not a filtered index: those hold every write to the table to particular session options.
CREATE INDEX ix_xdatInspBatch_run_counted ON xdatInspBatch (kcRun, dtBatchDate) INCLUDE (ExType, dtActivation);
-- The batch save opens its insert on the rows of the sample key.
CREATE INDEX ix_xdatInspBatch_source ON xdatInspBatch (intSourceID);

-- One measured value of a batch.
CREATE TABLE xdatInspBatchIndv (
    kcInspBatch int NOT NULL,
    kcInspItem smallint NOT NULL,
    InspCounter smallint NOT NULL,
    InspValue float,
    ynExclude smallint NOT NULL DEFAULT 0,
    PRIMARY KEY (kcInspBatch, kcInspItem, InspCounter)
);

-- Statistics of one inspection item in one batch.
CREATE TABLE xdatInspBatchStat (
    kcInspBatch int NOT NULL,
    kcInspItem smallint NOT NULL,
    Minimum float,
    Maximum float,
    Mean float,
    SD float,
    CoV float,
    Rng float,
    intSize smallint,
    PRIMARY KEY (kcInspBatch, kcInspItem)
);

-- One production run of a machine per day and machine activation.
CREATE TABLE xdatMachineRun (
    kcRun int IDENTITY(1,1) PRIMARY KEY,
    kcMachine nvarchar(50),
    dtRunDate datetime,
    dtRepDate datetime,
    dtActivation datetime,
    kcProduct nvarchar(50),
    strProductDesc nvarchar(100),
    kcProfile int,
    kcUDF1 nvarchar(50),
    kcUDF2 nvarchar(50),
    intSamples smallint,
    dtLast datetime,
    dtUpdated datetime,
    strSource nvarchar(50)
);

-- One run per machine, day and activation, however many relays save into it at once (a unique
-- index here holds one NULL activation, as one activation). The batch save finds its run
-- through this key.
CREATE UNIQUE INDEX ux_xdatMachineRun_identity ON xdatMachineRun (kcMachine, dtRunDate, dtActivation);

CREATE TABLE xlutMachine (
    kcMachine nvarchar(50) PRIMARY KEY,
    kcMachineType int,
    strMachineDesc nvarchar(100),
    kcProduct nvarchar(50),
    kcUDF1 nvarchar(50),
    kcUDF2 nvarchar(50),
    kcProductType int,
    dtActivation datetime
);

CREATE INDEX ix_xlutMachine_type ON xlutMachine (kcMachineType);

CREATE TABLE xlutMachineType (
    kcMachineType int PRIMARY KEY,
    strMachineTypeDesc nvarchar(100)
);

CREATE TABLE xlutProduct (
    kcProduct nvarchar(50) PRIMARY KEY,
    kcProductType int,
    strProductDesc nvarchar(100),
    kcProfile int
);

CREATE INDEX ix_xlutProduct_type ON xlutProduct (kcProductType);

CREATE TABLE xlutProductType (
    kcProductType int PRIMARY KEY,
    strProductTypeDesc nvarchar(100)
);

CREATE TABLE xlutInspItem (
    kcInspItem smallint PRIMARY KEY,
    strInspItemDesc nvarchar(100),
    kcInspItemLib int,
    kcProductType int,
    strFormat nvarchar(20)
);

-- Mapping resolution: the item of a library entry for a product type.
CREATE INDEX ix_xlutInspItem_lib_type ON xlutInspItem (kcInspItemLib, kcProductType);

CREATE TABLE xlutInspItemLib (
    kcInspItemLib int PRIMARY KEY,
    strInspItemDesc nvarchar(100)
);

CREATE TABLE xlutDevice (
    kcDevice nvarchar(50) PRIMARY KEY,
    strDeviceDesc nvarchar(100)
);

-- The QC database's system configuration: one row.
CREATE TABLE xcftSystem (
    ynLogStartup smallint,
    intSyncTol smallint
);

-- One status row per workstation and relay.
CREATE TABLE xlogAppStatus (
    strWorkstation nvarchar(64) NOT NULL,
    strSoftwareCode nvarchar(50) NOT NULL,
    strVersion nvarchar(20),
    dtStartup datetime,
    dtServer datetime,
    dtLocal datetime,
    strMode nvarchar(255),
    intType smallint,
    strRecent nvarchar(max),
    intSpd smallint,
    kcBatchID int,
    strLSF nvarchar(10),
    PRIMARY KEY (strWorkstation, strSoftwareCode)
);

-- Append-only event log.
CREATE TABLE xlogStartup (
    dtDateTime datetime,
    strWorkstation nvarchar(64),
    strWinLogin nvarchar(64),
    strLevel nvarchar(50),
    strScrRes nvarchar(20),
    strVersion nvarchar(20),
    strMode nvarchar(50),
    strSoftwareCode nvarchar(50),
    kcInspBatch int,
    strDetails nvarchar(max)
);

-- The settled-deletion look-up and the console find a batch's audit rows by its key; without
-- this index they read the whole log.
CREATE INDEX ix_xlogStartup_batch ON xlogStartup (kcInspBatch);
