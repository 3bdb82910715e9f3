CREATE TABLE IdCounters (Id integer NOT NULL PRIMARY KEY CHECK (Id = 1), NextPathId integer NOT NULL);;;
INSERT INTO IdCounters VALUES (1, (SELECT COALESCE(MAX(Id) + 1, 0) FROM VirtualPaths));;;
