#Version 1
CREATE TABLE VirtualPaths (Id integer NOT NULL PRIMARY KEY, Path text NOT NULL COLLATE NOCASE);;;
CREATE INDEX VirtualPaths_PathIdx ON VirtualPaths (Path COLLATE NOCASE);;;
