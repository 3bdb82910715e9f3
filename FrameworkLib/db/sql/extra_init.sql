#Version 2
CREATE TABLE VirtualPaths (Id integer NOT NULL PRIMARY KEY, Path text NOT NULL COLLATE NOCASE);;;
CREATE INDEX VirtualPaths_PathIdx ON VirtualPaths (Path COLLATE NOCASE);;;
CREATE TABLE IdCounters (Id integer NOT NULL PRIMARY KEY CHECK (Id = 1), NextPathId integer NOT NULL);;;
INSERT INTO IdCounters VALUES (1, 0);;;
