-- Companion database "TALVO.mdb": the device paths and device items shared by
-- the program and the companion server `talvo`.
--
-- Conventions (the same as quantrove.sql):
--   * auto-increment keys are INTEGER PRIMARY KEY AUTOINCREMENT, so numbers are
--     never reused;
--   * Booleans are INTEGER 0/1 (true is stored as 1);
--   * VARCHAR(n) keeps the original text size so that a writer can cut to it;
--     TEXT is an unbounded text;
--   * integers keep their original width in a comment (16-bit columns cannot
--     hold numbers above 32767 in the original file);
--   * text columns compare without regard to case of the ASCII letters
--     (COLLATE NOCASE); the program looks names up with its own caseless()
--     ("caseless(ItemName) = caseless(?)"), which ignores the case of every
--     letter, as its name lookups in memory do.
-- The creating tool switches the file to WAL (both processes write to it).

-- One row per device path (a Modbus slave the companion server polls).
CREATE TABLE topics (
  TopicID            INTEGER PRIMARY KEY AUTOINCREMENT,       -- "Path ID"
  TopicName          VARCHAR(40)  COLLATE NOCASE DEFAULT '',   -- "Path Name"
  IPAddress          VARCHAR(100) COLLATE NOCASE DEFAULT '127.0.0.1',
  PortNumber         INTEGER DEFAULT 502,                      -- 16-bit
  UnitID             INTEGER DEFAULT 1,                        -- 16-bit
  SlaveDeviceType    VARCHAR(255) COLLATE NOCASE DEFAULT 'Standard Modbus',
  UpdateInterval     INTEGER DEFAULT 1000,                     -- ms
  DelayBetweenPoll   INTEGER DEFAULT 30,                       -- ms
  ReplyTimeOut       INTEGER DEFAULT 2000,                     -- ms, 16-bit
  Retries            INTEGER DEFAULT 2,                        -- 16-bit
  ConnectionTimeOut  INTEGER DEFAULT 5000,                     -- ms
  Endian             INTEGER DEFAULT 0,                        -- Boolean: swap bytes of each word
  IsOnline           INTEGER DEFAULT 0                         -- Boolean
);

-- One row per device variable: the address the companion server reads, and
-- the write mailbox `Content` (the program commits it, then asks for a write).
CREATE TABLE items (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  TopicID            INTEGER,                                  -- = topics.TopicID
  ItemName           VARCHAR(255) COLLATE NOCASE DEFAULT '',   -- = TagVariable.Notes
  FunctionCode       INTEGER DEFAULT 0,                        -- 16-bit, 1..4
  ModBusAddress      INTEGER DEFAULT 0,
  ModBusLength       INTEGER DEFAULT 0,
  ModBusDataType     VARCHAR(255) COLLATE NOCASE DEFAULT '',   -- one of the value kind texts
  Content            TEXT DEFAULT ''
);

CREATE INDEX items_ItemName ON items (ItemName);
CREATE INDEX items_TopicID ON items (TopicID, ID);
