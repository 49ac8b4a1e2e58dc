-- Configuration database "Quantrove.mdb".
--
-- The program never creates this file; `quantrove-newdb config <file>` does,
-- from this script, in one transaction, owner-only (mode 0600).
--
-- Conventions (shared with talvo.sql):
--   * Auto-increment keys are INTEGER PRIMARY KEY AUTOINCREMENT: numbers are
--     never reused (widget names such as "ItemTagData" + ID depend on it).
--   * Booleans are INTEGER 0/1; true is stored as 1. Queries test "<> 0" so that
--     a -1 from imported data also counts as true.
--   * VARCHAR(n) keeps the original text size, so a writer that must cut a text
--     (the error record, for example) can read the size from the declared type.
--     A text whose size was never fixed is VARCHAR(255), the largest plain
--     text of the original file; TEXT is an unbounded text (memo).
--   * Integer widths other than 32-bit are noted in a comment ("16-bit"): the
--     original file could not hold numbers beyond them.
--   * Colours are 32-bit signed integers 0x00BBGGRR; negative values such as
--     -16777201 (0xFF00000F) are the system's special colours (here the
--     button-face colour).
--   * Date-time columns are REAL day counts (days since 1899-12-30, local time,
--     the fraction being the time of day).
--   * Text columns compare and sort without regard to case of the ASCII
--     letters (COLLATE NOCASE); password columns compare exactly. The program
--     looks names up with its own caseless() ("caseless(Notes) = caseless(?)"),
--     which ignores the case of every letter, as its name lookups in memory do.
--   * Defaults are the values of a new row where they are fixed values; for the
--     single-row settings tables they are the values of the default row, so
--     "INSERT INTO TagInit DEFAULT VALUES" writes that row.
--   * No UNIQUE constraints: names are unique by intent only, and the program
--     tolerates duplicates.

-- ---------------------------------------------------------------------------
-- Settings (one row each; the program writes the default row when empty)
-- ---------------------------------------------------------------------------

CREATE TABLE TagInit (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  ShowDateTime       INTEGER DEFAULT 0,      -- Boolean: last alarm shown at the top
  LockPanel          INTEGER DEFAULT 0,      -- Boolean: editor protected by password
  EditModbus         INTEGER DEFAULT 1,      -- Boolean: every operator write refused
  EnableEvent        INTEGER DEFAULT 1,      -- Boolean: writes must be confirmed
  ShowNewsTicker     INTEGER DEFAULT 0,      -- Boolean
  ShowMenu           INTEGER DEFAULT 1,      -- Boolean
  HideBottomPanel    INTEGER,                -- Boolean, left empty in the default row
  LastKnownError     INTEGER DEFAULT 0,      -- Boolean: the last run ended in an error
  ErrorMessage       VARCHAR(255) COLLATE NOCASE,
  EnableMQTTBroker   INTEGER DEFAULT 0,      -- Boolean: built-in broker
  MQTTBrokerPort     INTEGER DEFAULT 1883,
  MQTTBrokerAddress  VARCHAR(255) COLLATE NOCASE DEFAULT ''  -- built-in broker's listen address; empty: every interface
);

CREATE TABLE configurasi (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  UserName           VARCHAR(50) COLLATE NOCASE,  -- editor credentials
  Password           VARCHAR(255),                -- editor password: a salted hash (was text 50)
  MySQLHost          VARCHAR(255) COLLATE NOCASE DEFAULT '127.0.0.1',
  MySQLPort          INTEGER DEFAULT 3306,        -- 16-bit
  MySQLUserName      VARCHAR(255) COLLATE NOCASE DEFAULT 'root',
  MySQLPassword      VARCHAR(255) DEFAULT '',     -- sent to the history server
  MySQLDatabaseName  VARCHAR(255) COLLATE NOCASE DEFAULT 'DataLog',
  MySQLDirect        INTEGER DEFAULT 1,           -- Boolean
  SendTimeOut        INTEGER DEFAULT 15           -- 16-bit, seconds
);

-- Serial siren port; the same port also carries serial-text variables.
CREATE TABLE TagAlarm (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  Port               VARCHAR(255) COLLATE NOCASE DEFAULT 'COM3',
  BaudRate           VARCHAR(255) COLLATE NOCASE DEFAULT '9600',
  StopBits           VARCHAR(255) COLLATE NOCASE DEFAULT '1',
  DataBits           VARCHAR(255) COLLATE NOCASE DEFAULT '8',
  Parity             VARCHAR(255) COLLATE NOCASE DEFAULT 'NONE',
  FlowControls       VARCHAR(255) COLLATE NOCASE DEFAULT 'NONE',
  SendOn             VARCHAR(255) COLLATE NOCASE DEFAULT '[ON]',
  SendOff            VARCHAR(255) COLLATE NOCASE DEFAULT '[OFF]'
);

-- ---------------------------------------------------------------------------
-- Panels and what they show
-- ---------------------------------------------------------------------------

-- Defaults are those of a new panel; the default row the program writes into
-- an empty table is "Main Panel", MenuID 1, "Home", landing panel.
CREATE TABLE TagPanel (
  PanelID            INTEGER PRIMARY KEY AUTOINCREMENT,
  PanelName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  BackgroundColor    INTEGER DEFAULT 13421772,   -- colour $CCCCCC
  MenuID             INTEGER DEFAULT 0,          -- 16-bit; run-time index
  MenuLine1          VARCHAR(255) COLLATE NOCASE DEFAULT 'New',
  MenuLine2          VARCHAR(255) COLLATE NOCASE DEFAULT 'Panel',
  LandingPanel       INTEGER DEFAULT 0,          -- Boolean
  WebPanel           INTEGER DEFAULT 0,          -- Boolean: sub-panel / pop-up window
  URL                VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- parent panel name, "*" login, or a web address
  ComponentID        INTEGER DEFAULT 0,          -- run-time index of the menu button
  CreateDateTime     REAL DEFAULT (julianday('now', 'localtime') - 2415018.5),
  LastModified       REAL
);

-- Dashboard items: a value output, a gauge and a strip chart per row.
-- "Copy" columns are copied from the variable (TagVariable) named by Notes;
-- their defaults are those of a new variable.
CREATE TABLE TagItem (
  PanelID            INTEGER,
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  TagName            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  TopicID            INTEGER DEFAULT 0,          -- 16-bit; copy
  AddressRegister    INTEGER DEFAULT 0,          -- copy
  DataDisplay        VARCHAR(255) COLLATE NOCASE DEFAULT 'Integer 16-bit (signed)',  -- copy
  EnableOutput       INTEGER DEFAULT 1,          -- Boolean: value output shown
  TagFontName        VARCHAR(255) COLLATE NOCASE DEFAULT 'Bahnschrift SemiBold',
  TagFontColor       INTEGER DEFAULT 0,
  TagFontSize        INTEGER DEFAULT 12,         -- 16-bit
  TagFontBold        INTEGER DEFAULT 0,          -- Boolean
  TagFontItalic      INTEGER DEFAULT 0,          -- Boolean
  TagFontUnderline   INTEGER DEFAULT 0,          -- Boolean
  TagFontStrikeOut   INTEGER DEFAULT 0,          -- Boolean
  TagDataFormat      VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- copy; display mask
  TagBackgroundColor INTEGER DEFAULT 16777215,   -- $FFFFFF
  PosX               INTEGER DEFAULT 0,
  PosY               INTEGER DEFAULT 0,
  EnableAlarm        INTEGER DEFAULT 0,          -- Boolean; kept for clones only
  LowLimit           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  LowMessage         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
  HighLimit          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  HighMessage        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
  EnableSound        INTEGER DEFAULT 0,          -- Boolean
  SoundClip          TEXT COLLATE NOCASE DEFAULT '',
  TagWidth           INTEGER DEFAULT 121,        -- 16-bit (15 for a Boolean item)
  Notes              VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- the variable's name
  TagHeight          INTEGER DEFAULT 21,         -- (16 for a Boolean item)
  IsAlarm            INTEGER DEFAULT 0,          -- Boolean; kept for clones only
  EnableCharting     INTEGER DEFAULT 0,          -- Boolean: strip chart
  MinValue           INTEGER DEFAULT 0,          -- 16-bit; strip-chart range
  MaxValue           INTEGER DEFAULT 100,        -- 16-bit
  BaseColor          INTEGER DEFAULT 65280,      -- $00FF00
  GridColor          INTEGER DEFAULT 32768,      -- $008000
  GridLineWidth      INTEGER DEFAULT 1,
  GridSize           INTEGER DEFAULT 16,
  Height             INTEGER DEFAULT 137,        -- strip-chart size
  Width              INTEGER DEFAULT 250,
  ChartX             INTEGER DEFAULT 0,
  ChartY             INTEGER DEFAULT 0,
  LineColor          INTEGER DEFAULT 65535,      -- $00FFFF, channel colour
  ChartColor         INTEGER DEFAULT 0,          -- chart background
  Scaling            VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- copy
  EnableGauge        INTEGER DEFAULT 0,          -- Boolean
  GaugeType          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  GaugeOrientation   VARCHAR(255) COLLATE NOCASE DEFAULT 'Horizontal',
  GaugeColor         INTEGER DEFAULT 13421772,   -- the panel colour ($CCCCCC by default)
  GaugeBackGround    INTEGER DEFAULT 15850973,   -- $F1DDDD
  GaugeMinValue      INTEGER DEFAULT 0,
  GaugeMaxValue      INTEGER DEFAULT 100,
  GaugeHeight        INTEGER DEFAULT 17,
  GaugeWidth         INTEGER DEFAULT 150,
  GaugeX             INTEGER DEFAULT 22,
  GaugeY             INTEGER DEFAULT 385,
  TagAlign           VARCHAR(255) COLLATE NOCASE DEFAULT 'Right Justify',
  ReadOnly           INTEGER DEFAULT 1,          -- Boolean; copy
  DataLogger         INTEGER DEFAULT 0,          -- Boolean; kept for clones only
  GaugeFontName      VARCHAR(255) COLLATE NOCASE DEFAULT 'Bahnschrift SemiBold',
  GaugeFontColor     INTEGER DEFAULT 16776960,   -- $FFFF00
  GaugeFontSize      INTEGER DEFAULT 8,          -- 16-bit
  GaugeFontBold      INTEGER DEFAULT 0,          -- Boolean
  GaugeFontItalic    INTEGER DEFAULT 0,          -- Boolean
  GaugeFontUnderline INTEGER DEFAULT 0,          -- Boolean
  GaugeFontStrikeOut INTEGER DEFAULT 0,          -- Boolean
  ItemName           VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- copy
  BaseValue          INTEGER DEFAULT 0,          -- 16-bit, percent
  ChartInterval      INTEGER DEFAULT 1000,       -- ms; 0 = a point per change
  LastTick           INTEGER DEFAULT 0,
  FunctionCode       INTEGER DEFAULT 0,          -- 16-bit; copy
  DefaultData        VARCHAR(255) COLLATE NOCASE DEFAULT '0',  -- copy
  IDPanel            INTEGER DEFAULT 0,          -- pop-up panel; 0 = none
  PanelHeight        INTEGER DEFAULT 0,
  PanelWidth         INTEGER DEFAULT 0,          -- 16-bit
  PanelLeft          INTEGER DEFAULT 0,          -- 16-bit
  PanelTop           INTEGER DEFAULT 0,          -- 16-bit
  RePos              INTEGER DEFAULT 0,          -- Boolean
  ChartName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ChartNumber        INTEGER DEFAULT 0,          -- channel of a shared strip chart
  TopicName          VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- copy
  RefreshInterval    VARCHAR(255) COLLATE NOCASE,
  DataType           VARCHAR(255) COLLATE NOCASE DEFAULT 'Program Variables',  -- copy
  TagBevel           INTEGER DEFAULT 1,          -- Boolean: frame
  LastUpdate         VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE TagLabel (
  PanelID            INTEGER,
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  TagName            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  TagCaption         VARCHAR(255) COLLATE NOCASE DEFAULT 'Untitled',
  TagFontName        VARCHAR(255) COLLATE NOCASE DEFAULT 'Bahnschrift SemiBold',
  TagFontBold        INTEGER DEFAULT 0,          -- Boolean
  TagFontItalic      INTEGER DEFAULT 0,          -- Boolean
  TagFontUnderline   INTEGER DEFAULT 0,          -- Boolean
  TagFontStrikeOut   INTEGER DEFAULT 0,          -- Boolean
  PosX               INTEGER DEFAULT 0,
  PosY               INTEGER DEFAULT 0,
  TagFontColor       INTEGER DEFAULT 0,
  TagFontSize        INTEGER DEFAULT 8,          -- 16-bit
  TagBackgroundColor INTEGER DEFAULT 13421772,   -- the panel colour ($CCCCCC by default)
  TagTransparent     INTEGER DEFAULT 1,          -- Boolean
  TagAlign           VARCHAR(255) COLLATE NOCASE DEFAULT 'Left Justify',
  TagTextLength      INTEGER DEFAULT 0,          -- 0 = automatic size
  IDPanel            INTEGER DEFAULT 0,
  PanelHeight        INTEGER DEFAULT 0,
  PanelWidth         INTEGER DEFAULT 0,          -- 16-bit
  PanelLeft          INTEGER DEFAULT 0,          -- 16-bit
  PanelTop           INTEGER DEFAULT 0,          -- 16-bit
  Notes              VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- link text
  RePos              INTEGER DEFAULT 0,          -- Boolean
  TagHeight          INTEGER DEFAULT 0,
  TagWidth           INTEGER DEFAULT 0           -- 16-bit
);

CREATE TABLE TagImages (
  PanelID            INTEGER,
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  TagName            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ImageNotes         VARCHAR(255) COLLATE NOCASE DEFAULT 'Untitled',
  ImageLocation      TEXT COLLATE NOCASE DEFAULT '',
  Visible            INTEGER DEFAULT 1,          -- Boolean
  Transparent        INTEGER DEFAULT 0,          -- Boolean
  LockImages         INTEGER DEFAULT 0,          -- Boolean
  Notes              VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- link text
  PosX               INTEGER DEFAULT 8,
  PosY               INTEGER DEFAULT 8,
  Height             INTEGER DEFAULT 0,
  Width              INTEGER DEFAULT 0,
  IDPanel            INTEGER DEFAULT 0,
  PanelHeight        INTEGER DEFAULT 0,
  PanelWidth         INTEGER DEFAULT 0,          -- 16-bit
  PanelLeft          INTEGER DEFAULT 0,          -- 16-bit
  PanelTop           INTEGER DEFAULT 0           -- 16-bit
);

CREATE TABLE TagPopUp (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  PanelID            INTEGER,
  PopUpName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  PanelName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  IDPanel            INTEGER,                    -- PanelID of the pop-up panel
  PanelHeight        INTEGER DEFAULT 250,
  PanelWidth         INTEGER DEFAULT 400,        -- 16-bit
  PanelLeft          INTEGER DEFAULT 0,          -- 16-bit
  PanelTop           INTEGER DEFAULT 0,          -- 16-bit
  ComponentName      VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- "Text Label", "Item Tag", "Image"
  ComponentID        INTEGER                     -- row ID of the opening widget (persistent)
);

-- REST grids and their charts.
CREATE TABLE TagGrid (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  PanelID            INTEGER,
  GridName           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ServerName         VARCHAR(255) COLLATE NOCASE DEFAULT 'localhost',
  ServerPort         VARCHAR(255) COLLATE NOCASE DEFAULT '80',
  SSL                INTEGER DEFAULT 0,          -- Boolean
  Interval           INTEGER DEFAULT 0,          -- ms; 0 = fetch once
  RestTimeOut        INTEGER DEFAULT 5000,       -- ms
  APIName            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ParamName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  UserName           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  Password           VARCHAR(255) DEFAULT '',    -- sent (Basic authentication)
  HeaderColor        INTEGER DEFAULT -16777201,  -- the system's button-face colour
  BodyColor          INTEGER DEFAULT 16777215,
  OtherColor         INTEGER DEFAULT 16777215,   -- even rows
  GridFontName       VARCHAR(255) COLLATE NOCASE DEFAULT 'Bahnschrift SemiBold',
  GridFontColor      INTEGER DEFAULT 0,
  GridFontSize       INTEGER DEFAULT 8,          -- 16-bit
  HeaderFontColor    INTEGER DEFAULT 0,
  HeaderFontSize     INTEGER DEFAULT 8,
  GridHeight         INTEGER DEFAULT 120,
  GridWidth          INTEGER DEFAULT 320,        -- 16-bit
  PosX               INTEGER DEFAULT 32,
  PosY               INTEGER DEFAULT 32,
  EnableOutput       INTEGER DEFAULT 1,          -- Boolean: table and grid built
  SetAsItemTag       INTEGER DEFAULT 0,          -- Boolean: cells become variables
  VariablePrefix     VARCHAR(10) COLLATE NOCASE DEFAULT '',
  EnableChart        INTEGER DEFAULT 0,          -- Boolean
  ChartColumn        INTEGER DEFAULT 0,
  ChartType          VARCHAR(255) COLLATE NOCASE DEFAULT 'Line',
  ChartLeft          INTEGER DEFAULT 0,
  ChartTop           INTEGER DEFAULT 0,
  ChartHeight        INTEGER DEFAULT 0,
  ChartWidth         INTEGER DEFAULT 0,
  ChartBgColor       INTEGER DEFAULT 16777215,
  ShowXGrid          INTEGER DEFAULT 1,          -- Boolean
  ShowYGrid          INTEGER DEFAULT 1,          -- Boolean
  GridXStep          INTEGER DEFAULT 10,
  GridYStep          INTEGER DEFAULT 10,
  GridColor          INTEGER DEFAULT 12632256,   -- $C0C0C0
  ShowFrame          INTEGER DEFAULT 0,          -- Boolean
  ChartFontColor     INTEGER DEFAULT 0,
  ChartFontSize      INTEGER DEFAULT 8
);

-- Columns of a REST grid; rows are created from answers only.
CREATE TABLE TagColumns (
  HeaderID           INTEGER PRIMARY KEY AUTOINCREMENT,
  ID                 INTEGER,                    -- = TagGrid.ID
  Columns            INTEGER DEFAULT 0,
  Caption            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  TextAlign          VARCHAR(255) COLLATE NOCASE DEFAULT 'Center',
  Format             VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ColumnAlign        VARCHAR(255) COLLATE NOCASE,
  ConditionalFormat  INTEGER DEFAULT 0,          -- Boolean
  MinValue           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  MinColor           INTEGER,
  MinFontColor       INTEGER,
  MaxValue           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  MaxColor           INTEGER,
  MaxFontColor       INTEGER,
  ShowChart          INTEGER DEFAULT 0,          -- Boolean
  ChartColor         INTEGER
);

-- ---------------------------------------------------------------------------
-- Events: conditions and actions per panel
-- ---------------------------------------------------------------------------

CREATE TABLE TagEvent (
  PanelID            INTEGER,
  EventID            INTEGER PRIMARY KEY AUTOINCREMENT,
  EventName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  EventAction        INTEGER DEFAULT 0,          -- Boolean; run-time latch
  EventShowMessage   INTEGER DEFAULT 0,          -- Boolean
  Message            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  RunOnce            INTEGER DEFAULT 1           -- Boolean
);

CREATE TABLE TagCondition (
  ConditionID        INTEGER PRIMARY KEY AUTOINCREMENT,
  EventID            INTEGER,
  ID                 INTEGER,                    -- TagItem row of the same panel
  ConditionSymbol    VARCHAR(255) COLLATE NOCASE DEFAULT '=',
  DataValue          VARCHAR(255) COLLATE NOCASE DEFAULT '0',
  ConditionParameter VARCHAR(255) COLLATE NOCASE DEFAULT '',
  NodeID             INTEGER DEFAULT -1          -- run-time index; -1 = none
);

CREATE TABLE TagAction (
  ActionID              INTEGER PRIMARY KEY AUTOINCREMENT,
  EventID               INTEGER,
  ActionName            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ID                    INTEGER,                 -- TagItem row addressed
  ChangeDataModbus      INTEGER DEFAULT 0,       -- Boolean
  NewDataValue          VARCHAR(255) COLLATE NOCASE DEFAULT '0',
  ChangeAttribute       INTEGER DEFAULT 0,       -- Boolean
  TagFontColor          INTEGER,
  TagBackgroundColor    INTEGER,
  NewTagFontColor       INTEGER,
  NewTagBackgroundColor INTEGER,
  NodeID                INTEGER DEFAULT -1,      -- run-time component index
  ParamID               INTEGER DEFAULT -1       -- run-time value index
);

CREATE TABLE TagActionLabel (
  ActionID              INTEGER PRIMARY KEY AUTOINCREMENT,
  EventID               INTEGER,
  ActionName            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ID                    INTEGER,                 -- TagLabel row addressed
  TagCaption            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  TagFontColor          INTEGER,
  TagBackgroundColor    INTEGER,
  NewTagCaption         VARCHAR(255) COLLATE NOCASE DEFAULT '',
  NewTagFontColor       INTEGER,
  NewTagBackgroundColor INTEGER,
  NewTagDataFormat      VARCHAR(255) COLLATE NOCASE,
  NodeID                INTEGER DEFAULT -1       -- 16-bit; run-time component index
);

CREATE TABLE TagActionImages (
  ActionID           INTEGER PRIMARY KEY AUTOINCREMENT,
  EventID            INTEGER,
  ActionName         VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ID                 INTEGER,                    -- TagImages row addressed
  Visible            INTEGER DEFAULT 1,          -- Boolean
  PosX               INTEGER DEFAULT 0,
  PosY               INTEGER DEFAULT 0,
  Width              INTEGER DEFAULT 0,
  Height             INTEGER DEFAULT 0,
  NewVisible         INTEGER DEFAULT 1,          -- Boolean
  NewPosX            VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- expression
  NewPosY            VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- expression
  NewSize            VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- expression or web address template
  NodeID             INTEGER DEFAULT -1,         -- 16-bit; run-time component index
  OldColor           INTEGER DEFAULT 0,
  NewColor           INTEGER DEFAULT 0,
  Flip               INTEGER DEFAULT 0,          -- Boolean
  Reverse            INTEGER DEFAULT 0,          -- Boolean
  Rotate             INTEGER DEFAULT 0           -- Boolean
);

CREATE TABLE TagActionApplication (
  ActionID             INTEGER PRIMARY KEY AUTOINCREMENT,
  EventID              INTEGER,
  ActionName           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  ApplicationName      VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- program file, or "REST"
  ApplicationParameter VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- arguments, or a GridName
  IsRunning            INTEGER DEFAULT 0         -- Boolean latch (persists)
);

CREATE TABLE TagActionMail (
  ActionID           INTEGER PRIMARY KEY AUTOINCREMENT,
  EventID            INTEGER,
  ActionName         VARCHAR(255) COLLATE NOCASE DEFAULT '',
  IsSend             INTEGER DEFAULT 0,          -- Boolean latch
  EmailSubject       VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- channel keyword or subject
  EmailPriority      VARCHAR(255) COLLATE NOCASE DEFAULT 'Highest',
  SendTo             VARCHAR(255) COLLATE NOCASE DEFAULT '',
  CC                 TEXT COLLATE NOCASE DEFAULT '',
  BCC                TEXT COLLATE NOCASE DEFAULT '',
  EmailBody          TEXT COLLATE NOCASE DEFAULT '',
  LastSent           INTEGER DEFAULT 0           -- ms (monotonic) of the last queueing; 0 = never
);

-- ---------------------------------------------------------------------------
-- Outbox
-- ---------------------------------------------------------------------------

CREATE TABLE MailServer (
  MailID             INTEGER PRIMARY KEY AUTOINCREMENT,
  IsSend             INTEGER DEFAULT 0,          -- Boolean: handled
  EmailSubject       VARCHAR(255) COLLATE NOCASE DEFAULT '',
  EmailPriority      VARCHAR(255) COLLATE NOCASE DEFAULT '',
  SendTo             VARCHAR(255) COLLATE NOCASE DEFAULT '',
  CC                 TEXT COLLATE NOCASE DEFAULT '',
  BCC                TEXT COLLATE NOCASE DEFAULT '',
  EmailBody          TEXT COLLATE NOCASE DEFAULT ''
);

CREATE TABLE MailConfig (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  Host               VARCHAR(255) COLLATE NOCASE DEFAULT '',
  Port               INTEGER DEFAULT 25,
  Account            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  UserName           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  LongName           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  Password           VARCHAR(255) DEFAULT ''     -- sent (SMTP, Basic, database, bot token)
);

-- ---------------------------------------------------------------------------
-- Variables
-- ---------------------------------------------------------------------------

CREATE TABLE TagVariable (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  Notes              VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- the variable's name
  TopicID            INTEGER DEFAULT 0,          -- 16-bit; device path
  FunctionCode       INTEGER DEFAULT 0,          -- 16-bit
  AddressRegister    INTEGER DEFAULT 0,
  DataType           VARCHAR(255) COLLATE NOCASE DEFAULT 'Program Variables',
  DataDisplay        VARCHAR(255) COLLATE NOCASE DEFAULT 'Integer 16-bit (signed)',
  Scaling            VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- value source
  DefaultData        VARCHAR(255) COLLATE NOCASE DEFAULT '0',
  ReadOnly           INTEGER DEFAULT 1,          -- Boolean
  DataLogger         INTEGER DEFAULT 0,          -- Boolean: logged to history
  EnableOutput       INTEGER DEFAULT 1,          -- Boolean
  ItemName           VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- description
  TagDataFormat      VARCHAR(255) COLLATE NOCASE DEFAULT '',
  EnableAlarm        INTEGER DEFAULT 0,          -- Boolean
  LowLimit           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  LowMessage         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
  HighLimit          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  HighMessage        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
  EnableSound        INTEGER DEFAULT 0,          -- Boolean
  SoundClip          TEXT COLLATE NOCASE DEFAULT '',
  IsAlarm            INTEGER DEFAULT 0,          -- Boolean latch
  MinValue           INTEGER DEFAULT 0,          -- 16-bit
  LastTick           INTEGER DEFAULT 0,
  CreatedDateTime    REAL DEFAULT (julianday('now', 'localtime') - 2415018.5),
  LastModified       REAL DEFAULT (julianday('now', 'localtime') - 2415018.5),
  Position           INTEGER DEFAULT 0,
  AlarmPriority      INTEGER DEFAULT 1,          -- 16-bit; 1 normal .. 5 HH
  TopicName          VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- MQTT subscribe topic
  RefreshInterval    VARCHAR(255) COLLATE NOCASE DEFAULT '1000',
  LastUpdate         VARCHAR(255) COLLATE NOCASE DEFAULT '',
  EncryptionKey      INTEGER DEFAULT 0,          -- 16-bit
  DecryptionKey      INTEGER DEFAULT 0,          -- 16-bit
  QOS                INTEGER DEFAULT 0,          -- 16-bit
  DUP                INTEGER DEFAULT 0,
  Retain             INTEGER DEFAULT 0,
  MesssageFormat     VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- payload template (sic, three s)
  PublishName        VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- MQTT publish topic
  MaxValue           INTEGER DEFAULT 0
);

-- ---------------------------------------------------------------------------
-- MQTT
-- ---------------------------------------------------------------------------

-- The default row has no broker address: no client is made until one is set.
CREATE TABLE Broker (
  BrokerID           INTEGER PRIMARY KEY AUTOINCREMENT,
  IPAddress          VARCHAR(100) COLLATE NOCASE DEFAULT '',
  PortNumber         INTEGER DEFAULT 1883,       -- 16-bit
  ClientName         VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- empty = machine-specific id
  UserName           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  Password           VARCHAR(255) DEFAULT '',    -- sent to the broker
  WillRetain         INTEGER DEFAULT 0,          -- Boolean
  WillQOS            INTEGER DEFAULT 0,          -- Boolean
  WillFlag           INTEGER DEFAULT 0,          -- Boolean
  CleanSession       INTEGER DEFAULT 1,          -- Boolean
  AutoReconnect      INTEGER DEFAULT 1,          -- Boolean
  QoS                INTEGER DEFAULT 0,          -- will QoS 0..2
  WillTopic          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  WillMessage        VARCHAR(255) COLLATE NOCASE DEFAULT '',
  KeepAlive          INTEGER DEFAULT 60,         -- s
  ConnectionTimeOut  INTEGER DEFAULT 30,         -- s
  CryptoKey1         INTEGER DEFAULT 0,          -- 16-bit; 0 = none
  CryptoKey2         INTEGER DEFAULT 0           -- 16-bit; 0 = none
);

CREATE TABLE Subscriptions (
  ID                 INTEGER PRIMARY KEY AUTOINCREMENT,
  BrokerID           INTEGER,
  TopicName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  PacketIdentifier   INTEGER DEFAULT 1,
  RequestedQoS       INTEGER DEFAULT 0
);

CREATE TABLE MQTTTopics (
  TopicID            INTEGER PRIMARY KEY AUTOINCREMENT,  -- own key, not topics.TopicID
  TopicName          VARCHAR(255) COLLATE NOCASE DEFAULT '',
  QOSID              INTEGER,
  IdentifierID       INTEGER,
  Message            VARCHAR(255) COLLATE NOCASE,
  TimeStamp          REAL DEFAULT (julianday('now', 'localtime') - 2415018.5),
  DUP                INTEGER DEFAULT 0,
  QOS                INTEGER DEFAULT 0,
  Retain             INTEGER DEFAULT 0,
  MessageID          INTEGER DEFAULT 0,
  Content            VARCHAR(255) COLLATE NOCASE DEFAULT '',
  CompID             INTEGER DEFAULT 0,
  Notes              VARCHAR(255) COLLATE NOCASE DEFAULT '',  -- the variable using the topic
  PublishName        VARCHAR(255) COLLATE NOCASE DEFAULT ''
);

-- Broker logins and operator logins. UserPassword holds a salted hash (a row
-- that still holds a plain text is re-hashed by the program on first use).
CREATE TABLE TagUser (
  UserID             INTEGER PRIMARY KEY AUTOINCREMENT,
  UserName           VARCHAR(255) COLLATE NOCASE DEFAULT '',
  UserPassword       VARCHAR(255) DEFAULT '',
  CanWrite           INTEGER DEFAULT 0           -- Boolean
);

-- ---------------------------------------------------------------------------
-- Indexes (master-detail links and name lookups)
-- ---------------------------------------------------------------------------

CREATE INDEX TagItem_PanelID_ID ON TagItem (PanelID, ID);
CREATE INDEX TagItem_Notes ON TagItem (Notes);
CREATE INDEX TagLabel_PanelID_ID ON TagLabel (PanelID, ID);
CREATE INDEX TagImages_PanelID_ID ON TagImages (PanelID, ID);
CREATE INDEX TagPopUp_PanelID_ID ON TagPopUp (PanelID, ID);
CREATE INDEX TagGrid_PanelID_ID ON TagGrid (PanelID, ID);
CREATE INDEX TagColumns_ID ON TagColumns (ID, Columns);
CREATE INDEX TagEvent_PanelID_EventID ON TagEvent (PanelID, EventID);
CREATE INDEX TagCondition_EventID_ConditionID ON TagCondition (EventID, ConditionID);
CREATE INDEX TagAction_EventID_ActionID ON TagAction (EventID, ActionID);
CREATE INDEX TagActionLabel_EventID_ActionID ON TagActionLabel (EventID, ActionID);
CREATE INDEX TagActionImages_EventID_ActionID ON TagActionImages (EventID, ActionID);
CREATE INDEX TagActionApplication_EventID_ActionID ON TagActionApplication (EventID, ActionID);
CREATE INDEX TagActionMail_EventID_ActionID ON TagActionMail (EventID, ActionID);
CREATE INDEX TagVariable_Notes ON TagVariable (Notes);
CREATE INDEX TagVariable_DataDisplay ON TagVariable (DataDisplay, ID);
CREATE INDEX Subscriptions_BrokerID ON Subscriptions (BrokerID, ID);
CREATE INDEX MQTTTopics_Notes ON MQTTTopics (Notes, TopicID);
CREATE INDEX MQTTTopics_TopicName ON MQTTTopics (TopicName);

-- ---------------------------------------------------------------------------
-- Saved queries
-- ---------------------------------------------------------------------------

-- Variables of one value kind each, in ID order (the registry rebuild filters
-- them further on DataType). Subscribed variables are not filtered out here.
CREATE VIEW ViewStringVar AS SELECT * FROM TagVariable WHERE DataDisplay = 'ASCII Strings' ORDER BY ID;
CREATE VIEW ViewCoilVar   AS SELECT * FROM TagVariable WHERE DataDisplay = 'Boolean' ORDER BY ID;
CREATE VIEW View16Var     AS SELECT * FROM TagVariable WHERE DataDisplay = 'Integer 16-bit (signed)' ORDER BY ID;
CREATE VIEW View16UVar    AS SELECT * FROM TagVariable WHERE DataDisplay = 'Integer 16-bit (unsigned)' ORDER BY ID;
CREATE VIEW View32Var     AS SELECT * FROM TagVariable WHERE DataDisplay = 'Integer 32-bit (signed)' ORDER BY ID;
CREATE VIEW View32UVar    AS SELECT * FROM TagVariable WHERE DataDisplay = 'Integer 32-bit (unsigned)' ORDER BY ID;
CREATE VIEW ViewF32Var    AS SELECT * FROM TagVariable WHERE DataDisplay = 'Float 32-bit (signed)' ORDER BY ID;
CREATE VIEW ViewFloVar    AS SELECT * FROM TagVariable WHERE DataDisplay = 'Float' ORDER BY ID;
CREATE VIEW ViewDobVar    AS SELECT * FROM TagVariable WHERE DataDisplay = 'Double' ORDER BY ID;
CREATE VIEW ViewM1Var     AS SELECT * FROM TagVariable WHERE DataDisplay = 'Modulo-10000 Points' ORDER BY ID;

-- Clock variables.
CREATE VIEW ViewItemDate AS SELECT * FROM TagVariable
  WHERE DataDisplay IN ('Function Date', 'Function Year', 'Function Month', 'Function Day') ORDER BY ID;
CREATE VIEW ViewItemTime AS SELECT * FROM TagVariable
  WHERE DataDisplay IN ('Function Time', 'Function Hour', 'Function Minute', 'Function Second') ORDER BY ID;
CREATE VIEW ViewItem AS SELECT * FROM TagVariable WHERE DataDisplay = 'Function DateTime' ORDER BY ID;

-- Variables logged to the history database.
CREATE VIEW ViewActive AS SELECT * FROM TagVariable WHERE DataLogger <> 0 ORDER BY ID;

-- Variables with alarms (acknowledge, release and silencing walk them).
CREATE VIEW CekAlarm AS
  SELECT ID, Notes, IsAlarm, EnableSound, SoundClip, Position, LowLimit, LowMessage, HighLimit, HighMessage
  FROM TagVariable WHERE EnableAlarm <> 0 ORDER BY ID;

-- One row per panel.
CREATE VIEW ViewPanel AS
  SELECT PanelID, PanelName, LandingPanel, WebPanel, URL, MenuID FROM TagPanel ORDER BY PanelID;
