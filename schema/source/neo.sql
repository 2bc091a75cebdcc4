-- Cerulean NEO source database (SQLite stand-in for the instrument's own database).
--
-- Batch holds one row per sample (text key BatchID, time stamp DateTimeStart). Only batches
-- that are not deleted, complete and of collection type 'Normal' are relayed. Result holds one
-- row per measured item of a batch, ResultNumericValue one value per result and parameter, and
-- the view vwSelectNumericResults turns them into one row per result with one column per
-- measure.
--
-- Tables are STRICT: a number written as text is converted, other text is refused. Date-times
-- are text 'yyyy-MM-dd HH:mm:ss'.
-- Script rules (the loader splits on semicolons): no semicolon inside a statement, comments only
-- on lines of their own.

CREATE TABLE Maker (
    MakerID INTEGER PRIMARY KEY,
    MakerName TEXT
) STRICT;

CREATE TABLE Batch (
    BatchID TEXT PRIMARY KEY,
    DateTimeStart TEXT CHECK (DateTimeStart IS strftime('%Y-%m-%d %H:%M:%S', DateTimeStart)),
    MakerID INTEGER,
    IsDeleted INTEGER NOT NULL DEFAULT 0,
    IsComplete INTEGER NOT NULL DEFAULT 0,
    CollectionType TEXT
) STRICT;

CREATE INDEX ix_Batch_DateTimeStart ON Batch (DateTimeStart);

CREATE TABLE Result (
    ResultId INTEGER PRIMARY KEY,
    Batchid TEXT NOT NULL,
    Created TEXT CHECK (Created IS strftime('%Y-%m-%d %H:%M:%S', Created))
) STRICT;

CREATE INDEX ix_Result_Batchid ON Result (Batchid);

-- The measured parameters. The options dialog probes this table to test a NEO connection.
CREATE TABLE ResultParamDefinition (
    ParamDefinitionId INTEGER PRIMARY KEY,
    ParamName TEXT NOT NULL UNIQUE
) STRICT;

CREATE TABLE ResultNumericValue (
    ResultId INTEGER NOT NULL,
    ParamDefinitionId INTEGER NOT NULL,
    NumericValue REAL,
    PRIMARY KEY (ResultId, ParamDefinitionId)
) STRICT;

INSERT INTO ResultParamDefinition (ParamDefinitionId, ParamName) VALUES
    (1, 'Length'),
    (2, 'IndividualWeight'),
    (3, 'SizeLaser'),
    (4, 'Ovality'),
    (5, 'Roundness'),
    (6, 'Shape'),
    (7, 'Ventilation'),
    (8, 'PDOpen'),
    (9, 'PDClose'),
    (10, 'PD'),
    (11, 'Hardness'),
    (12, 'Softness'),
    (13, 'DepressDiameter'),
    (14, 'Depression'),
    (15, 'PCDiameter'),
    (16, 'Resiliance'),
    (17, 'ResilianceReturn'),
    (18, 'EnvelopeVent'),
    (19, 'TipVentilation'),
    (20, 'TotalVentilation'),
    (21, 'Moisture'),
    (22, 'Density'),
    (23, 'SizeTape'),
    (24, 'TotalPZ'),
    (25, 'PZLoading'),
    (26, 'HighPZSpots'),
    (27, 'PZForSegment1'),
    (28, 'PZForSegment2'),
    (29, 'PZForSegment3'),
    (30, 'PZForSegment4'),
    (31, 'PZForSegment5'),
    (32, 'PZForSegment6'),
    (33, 'PZForSegment7'),
    (34, 'PZForSegment8'),
    (35, 'PZForSegment9'),
    (36, 'PZForSegment10'),
    (37, 'PZForSegment11'),
    (38, 'PZForSegment12'),
    (39, 'PZContentDryWt'),
    (40, 'PZContentWetWt'),
    (41, 'MeanPhi'),
    (42, 'MeanA'),
    (43, 'LengthNL'),
    (44, 'SizeLaser1'),
    (45, 'Ovality1'),
    (46, 'Roundness1'),
    (47, 'Shape1'),
    (48, 'SizeLaser2'),
    (49, 'Ovality2'),
    (50, 'Roundness2'),
    (51, 'Shape2'),
    (52, 'TobaccoWeight'),
    (53, 'LitDenseEnd'),
    (54, 'FilterDenseEnd'),
    (55, 'DenseEndOffset');

-- One row per result with one column per measure (NULL where the result has no such value).
CREATE VIEW vwSelectNumericResults AS
SELECT
    v.ResultId AS ResultId,
    MAX(CASE WHEN d.ParamName = 'Length' THEN v.NumericValue END) AS Length,
    MAX(CASE WHEN d.ParamName = 'IndividualWeight' THEN v.NumericValue END) AS IndividualWeight,
    MAX(CASE WHEN d.ParamName = 'SizeLaser' THEN v.NumericValue END) AS SizeLaser,
    MAX(CASE WHEN d.ParamName = 'Ovality' THEN v.NumericValue END) AS Ovality,
    MAX(CASE WHEN d.ParamName = 'Roundness' THEN v.NumericValue END) AS Roundness,
    MAX(CASE WHEN d.ParamName = 'Shape' THEN v.NumericValue END) AS Shape,
    MAX(CASE WHEN d.ParamName = 'Ventilation' THEN v.NumericValue END) AS Ventilation,
    MAX(CASE WHEN d.ParamName = 'PDOpen' THEN v.NumericValue END) AS PDOpen,
    MAX(CASE WHEN d.ParamName = 'PDClose' THEN v.NumericValue END) AS PDClose,
    MAX(CASE WHEN d.ParamName = 'PD' THEN v.NumericValue END) AS PD,
    MAX(CASE WHEN d.ParamName = 'Hardness' THEN v.NumericValue END) AS Hardness,
    MAX(CASE WHEN d.ParamName = 'Softness' THEN v.NumericValue END) AS Softness,
    MAX(CASE WHEN d.ParamName = 'DepressDiameter' THEN v.NumericValue END) AS DepressDiameter,
    MAX(CASE WHEN d.ParamName = 'Depression' THEN v.NumericValue END) AS Depression,
    MAX(CASE WHEN d.ParamName = 'PCDiameter' THEN v.NumericValue END) AS PCDiameter,
    MAX(CASE WHEN d.ParamName = 'Resiliance' THEN v.NumericValue END) AS Resiliance,
    MAX(CASE WHEN d.ParamName = 'ResilianceReturn' THEN v.NumericValue END) AS ResilianceReturn,
    MAX(CASE WHEN d.ParamName = 'EnvelopeVent' THEN v.NumericValue END) AS EnvelopeVent,
    MAX(CASE WHEN d.ParamName = 'TipVentilation' THEN v.NumericValue END) AS TipVentilation,
    MAX(CASE WHEN d.ParamName = 'TotalVentilation' THEN v.NumericValue END) AS TotalVentilation,
    MAX(CASE WHEN d.ParamName = 'Moisture' THEN v.NumericValue END) AS Moisture,
    MAX(CASE WHEN d.ParamName = 'Density' THEN v.NumericValue END) AS Density,
    MAX(CASE WHEN d.ParamName = 'SizeTape' THEN v.NumericValue END) AS SizeTape,
    MAX(CASE WHEN d.ParamName = 'TotalPZ' THEN v.NumericValue END) AS TotalPZ,
    MAX(CASE WHEN d.ParamName = 'PZLoading' THEN v.NumericValue END) AS PZLoading,
    MAX(CASE WHEN d.ParamName = 'HighPZSpots' THEN v.NumericValue END) AS HighPZSpots,
    MAX(CASE WHEN d.ParamName = 'PZForSegment1' THEN v.NumericValue END) AS PZForSegment1,
    MAX(CASE WHEN d.ParamName = 'PZForSegment2' THEN v.NumericValue END) AS PZForSegment2,
    MAX(CASE WHEN d.ParamName = 'PZForSegment3' THEN v.NumericValue END) AS PZForSegment3,
    MAX(CASE WHEN d.ParamName = 'PZForSegment4' THEN v.NumericValue END) AS PZForSegment4,
    MAX(CASE WHEN d.ParamName = 'PZForSegment5' THEN v.NumericValue END) AS PZForSegment5,
    MAX(CASE WHEN d.ParamName = 'PZForSegment6' THEN v.NumericValue END) AS PZForSegment6,
    MAX(CASE WHEN d.ParamName = 'PZForSegment7' THEN v.NumericValue END) AS PZForSegment7,
    MAX(CASE WHEN d.ParamName = 'PZForSegment8' THEN v.NumericValue END) AS PZForSegment8,
    MAX(CASE WHEN d.ParamName = 'PZForSegment9' THEN v.NumericValue END) AS PZForSegment9,
    MAX(CASE WHEN d.ParamName = 'PZForSegment10' THEN v.NumericValue END) AS PZForSegment10,
    MAX(CASE WHEN d.ParamName = 'PZForSegment11' THEN v.NumericValue END) AS PZForSegment11,
    MAX(CASE WHEN d.ParamName = 'PZForSegment12' THEN v.NumericValue END) AS PZForSegment12,
    MAX(CASE WHEN d.ParamName = 'PZContentDryWt' THEN v.NumericValue END) AS PZContentDryWt,
    MAX(CASE WHEN d.ParamName = 'PZContentWetWt' THEN v.NumericValue END) AS PZContentWetWt,
    MAX(CASE WHEN d.ParamName = 'MeanPhi' THEN v.NumericValue END) AS MeanPhi,
    MAX(CASE WHEN d.ParamName = 'MeanA' THEN v.NumericValue END) AS MeanA,
    MAX(CASE WHEN d.ParamName = 'LengthNL' THEN v.NumericValue END) AS LengthNL,
    MAX(CASE WHEN d.ParamName = 'SizeLaser1' THEN v.NumericValue END) AS SizeLaser1,
    MAX(CASE WHEN d.ParamName = 'Ovality1' THEN v.NumericValue END) AS Ovality1,
    MAX(CASE WHEN d.ParamName = 'Roundness1' THEN v.NumericValue END) AS Roundness1,
    MAX(CASE WHEN d.ParamName = 'Shape1' THEN v.NumericValue END) AS Shape1,
    MAX(CASE WHEN d.ParamName = 'SizeLaser2' THEN v.NumericValue END) AS SizeLaser2,
    MAX(CASE WHEN d.ParamName = 'Ovality2' THEN v.NumericValue END) AS Ovality2,
    MAX(CASE WHEN d.ParamName = 'Roundness2' THEN v.NumericValue END) AS Roundness2,
    MAX(CASE WHEN d.ParamName = 'Shape2' THEN v.NumericValue END) AS Shape2,
    MAX(CASE WHEN d.ParamName = 'TobaccoWeight' THEN v.NumericValue END) AS TobaccoWeight,
    MAX(CASE WHEN d.ParamName = 'LitDenseEnd' THEN v.NumericValue END) AS LitDenseEnd,
    MAX(CASE WHEN d.ParamName = 'FilterDenseEnd' THEN v.NumericValue END) AS FilterDenseEnd,
    MAX(CASE WHEN d.ParamName = 'DenseEndOffset' THEN v.NumericValue END) AS DenseEndOffset
FROM ResultNumericValue v
INNER JOIN ResultParamDefinition d ON d.ParamDefinitionId = v.ParamDefinitionId
GROUP BY v.ResultId
