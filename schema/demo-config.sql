-- Demo rows for a new configuration database (quantrove-newdb config --demo).
-- Program variables (a clock, a date, a random counter and a formula over it)
-- and the variables of a simulated device (tools/demo_device.py, which
-- `make run` starts beside the program). IDs are fixed so that tests and
-- notes can name them.
--
-- The single-row settings configurasi, TagAlarm and Broker are left empty:
-- the program writes their default rows at its first start (the broker row
-- without a broker address, so nothing is sent anywhere). TagInit is the
-- default row but for writes (the operator may switch the demo's pump), the
-- top bar with the last alarm, and the built-in MQTT broker, enabled on port
-- 1884 of this machine only: its login demo/demo is published and may write
-- (see the end of this file).
INSERT INTO TagInit (ShowDateTime, LockPanel, EditModbus, EnableEvent, ShowNewsTicker, ShowMenu, LastKnownError,
                     EnableMQTTBroker, MQTTBrokerPort, MQTTBrokerAddress)
VALUES (1, 0, 0, 1, 0, 1, 0, 1, 1884, '127.0.0.1');

-- Panels: 1 is the landing panel.
INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor, MenuID, MenuLine1, MenuLine2, LandingPanel, WebPanel, URL)
VALUES (1, 'Home', 13421772, 1, 'Home', '', 1, 0, '');
INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor, MenuID, MenuLine1, MenuLine2, LandingPanel, WebPanel, URL)
VALUES (2, 'Process', 13421772, 2, 'Process', 'Panel', 0, 0, '');
INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor, MenuID, MenuLine1, MenuLine2, LandingPanel, WebPanel, URL)
VALUES (3, 'Utilities', 13421772, 3, 'Utilities', 'Panel', 0, 0, '');

-- Program variables.
--   1 DemoTime    clock, the time of day "hh:mm:ss"
--   2 DemoDate    clock, today "yyyy-mm-dd"
--   3 DemoRandom  random counter: a whole number from 10 up to (not including)
--                 90 every 1000 ms (Scaling = minimum, DefaultData = maximum,
--                 RefreshInterval = interval in ms)
--   4 DemoLevel   formula over the random counter
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (1, 'DemoTime', 'Program Variables', 'Function Time', '', '0', 1, 1, 'Clock', '', '1000');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (2, 'DemoDate', 'Program Variables', 'Function Date', '', '0', 1, 1, 'Date', '', '1000');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (3, 'DemoRandom', 'Program Variables', 'Function Counter', '10', '90', 1, 0, 'Random value', '', '1000');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (4, 'DemoLevel', 'Program Variables', 'Float', 'DemoRandom * 1.5', '0', 1, 1, 'Level', '0.0', '1000');

-- Items of the landing panel: the clock and the date in value boxes, the
-- device's tank level on a gauge, the level formula on a progress bar, each
-- with its value.
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (1, 1, 'ItemTagData1', 'DemoTime', 'Clock', 'Program Variables', 'Function Time', '', '0', 1, '',
        1, 120, 60, 121, 21, 'Center');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (1, 2, 'ItemTagData2', 'DemoDate', 'Date', 'Program Variables', 'Function Date', '', '0', 1, '',
        1, 120, 100, 121, 21, 'Center');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     EnableGauge, GaugeType, GaugeOrientation, GaugeColor, GaugeBackGround, GaugeMinValue, GaugeMaxValue,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontColor, GaugeFontSize)
VALUES (1, 3, 'ItemTagData3', 'DemoTankLevel', 'Tank level', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*1@3#0',
        'DemoTankLevel*0.1', 1, '0.0', 1, 3, 0,
        1, 395, 330, 100, 21, 'Center',
        1, 'Gauge Bar', 'Horizontal', 0, 15850973, 0, 100,
        370, 150, 150, 150, 0, 12);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     EnableGauge, GaugeType, GaugeOrientation, GaugeColor, GaugeBackGround, GaugeMinValue, GaugeMaxValue,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontColor, GaugeFontSize)
VALUES (1, 4, 'ItemTagData4', 'DemoLevel', 'Level', 'Program Variables', 'Float', 'DemoRandom * 1.5', '0', 1, '0.0',
        1, 120, 180, 121, 21, 'Right Justify',
        1, 'Progress Bar', 'Horizontal', 65280, 15850973, 0, 150,
        40, 220, 300, 20, 32768, 8);

-- Labels of the landing panel, and one on each other panel.
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, TagFontBold, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 1, 'ItemTagLabel1', 'TALVO Quantrove demo', 14, 1, 40, 12, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 2, 'ItemTagLabel2', 'Time', 10, 40, 62, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 3, 'ItemTagLabel3', 'Date', 10, 40, 102, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 4, 'ItemTagLabel4', 'Level', 10, 40, 182, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 5, 'ItemTagLabel5', 'Tank level (%)', 10, 395, 310, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, TagFontBold, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (2, 6, 'ItemTagLabel6', 'Process', 14, 1, 40, 12, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, TagFontBold, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (3, 7, 'ItemTagLabel7', 'Utilities', 14, 1, 40, 12, 13421772, 1, 'Left Justify');

-- Device variables: the simulated tank of tools/demo_device.py on device
-- path 1 of the companion database (demo-companion.sql), which `make run`
-- starts beside the program. Scaling is the device address
-- "*TopicID@FunctionCode#Address"; TopicID, FunctionCode and AddressRegister
-- say the same.
--   5 DemoTankLevel    holding register 0, tenths of a percent, scaled by
--                      its own formula into percent
--   6 DemoTemperature  holding registers 2 and 3, a Float (high word first)
--   7 DemoRunTime      holding registers 4 and 5, seconds since the device started
--   8 DemoPump         coil 0, off at the start; only the operator switches it
--   9 DemoPumpOnTime   holding registers 6 and 7, the pump's seconds on (0 while
--                      it is off, 1 in the first second after a start)
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData,
                         ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (5, 'DemoTankLevel', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*1@3#0', 1, 3, 0, 'DemoTankLevel*0.1',
        1, 1, 'Tank level', '0.0', '1000');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData,
                         ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (6, 'DemoTemperature', 'Standard Modbus', 'Float', '*1@3#2', 1, 3, 2, '0',
        1, 1, 'Temperature', '0.0', '1000');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData,
                         ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (7, 'DemoRunTime', 'Standard Modbus', 'Integer 32-bit (unsigned)', '*1@3#4', 1, 3, 4, '0',
        1, 1, 'Run time', '', '1000');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData,
                         ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (8, 'DemoPump', 'Standard Modbus', 'Boolean', '*1@1#0', 1, 1, 0, '0',
        0, 1, 'Pump running', '', '1000');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData,
                         ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (9, 'DemoPumpOnTime', 'Standard Modbus', 'Integer 32-bit (unsigned)', '*1@3#6', 1, 3, 6, '0',
        1, 1, 'Pump on for (s)', '', '1000');

-- The device variables on the landing panel, right of the program variables:
-- value boxes for the level, the temperature and the run time, and the pump
-- as a radio item with its caption; a label before each value box.
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (1, 5, 'ItemTagData5', 'DemoTankLevel', 'Tank level', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*1@3#0',
        'DemoTankLevel*0.1', 1, '0.0', 1, 3, 0, 1, 720, 60, 121, 21, 'Right Justify');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (1, 6, 'ItemTagData6', 'DemoTemperature', 'Temperature', 'Standard Modbus', 'Float', '*1@3#2',
        '0', 1, '0.0', 1, 3, 2, 1, 720, 100, 121, 21, 'Right Justify');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (1, 7, 'ItemTagData7', 'DemoRunTime', 'Run time', 'Standard Modbus', 'Integer 32-bit (unsigned)', '*1@3#4',
        '0', 1, '', 1, 3, 4, 1, 720, 140, 121, 21, 'Right Justify');
-- The pump's radio item is silver while off and lime while running; the
-- operator may switch it (here and on the Process panel's toggle switch).
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     TagFontColor, TagBackgroundColor)
VALUES (1, 8, 'ItemTagData8', 'DemoPump', 'Pump running', 'Standard Modbus', 'Boolean', '*1@1#0',
        '0', 0, '', 1, 1, 0, 1, 600, 182, 121, 16, 'Left Justify',
        12632256, 65280);

INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 8, 'ItemTagLabel8', 'Tank level (%)', 10, 600, 62, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 9, 'ItemTagLabel9', 'Temperature (C)', 10, 600, 102, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 10, 'ItemTagLabel10', 'Run time (s)', 10, 600, 142, 13421772, 1, 'Left Justify');

-- The Process panel: the tank level on a circle bar with a strip chart of
-- its last minutes, the temperature on an analog gauge, and the pump on a
-- toggle switch.
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     EnableGauge, GaugeType, GaugeColor, GaugeBackGround, GaugeMinValue, GaugeMaxValue,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontColor, GaugeFontSize,
                     EnableCharting, MinValue, MaxValue, ChartX, ChartY, Width, Height, ChartInterval)
VALUES (2, 9, 'ItemTagData9', 'DemoTankLevel', 'Tank level', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*1@3#0',
        'DemoTankLevel*0.1', 1, '0.0', 1, 3, 0, 1, 105, 250, 100, 21, 'Center',
        1, 'Circle Bar', 16744448, 13421772, 0, 100, 60, 70, 170, 170, 6316128, 110,
        1, 0, 100, 300, 70, 420, 170, 1000);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     EnableGauge, GaugeType, GaugeColor, GaugeBackGround, GaugeMinValue, GaugeMaxValue,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontColor, GaugeFontSize)
VALUES (2, 10, 'ItemTagData10', 'DemoTemperature', 'Temperature', 'Standard Modbus', 'Float', '*1@3#2',
        '0', 1, '0.0', 1, 3, 2, 1, 800, 250, 100, 21, 'Center',
        1, 'Analog Bar', 255, 15790320, 0, 50, 760, 60, 180, 170, 0, 9);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     EnableGauge, GaugeType, GaugeColor, GaugeBackGround, GaugeMinValue, GaugeMaxValue,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontColor, GaugeFontSize)
VALUES (2, 11, 'ItemTagData11', 'DemoPump', 'Pump running', 'Standard Modbus', 'Boolean', '*1@1#0',
        '0', 0, '', 1, 1, 0, 0, 60, 330, 121, 16, 'Left Justify',
        1, 'Toggle Switch', 8421504, 12632256, 0, 1, 60, 330, 40, 70, 0, 8);
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (2, 11, 'ItemTagLabel11', 'Tank level (%)', 10, 60, 50, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (2, 12, 'ItemTagLabel12', 'Temperature (C)', 10, 760, 50, 13421772, 1, 'Left Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (2, 13, 'ItemTagLabel13', 'Pump', 10, 110, 355, 13421772, 1, 'Left Justify');
-- The pump's symbol, "pump.png" of the program folder (tools/make-demo.sh
-- draws one). The panel's web view (picture row 2, a page of the demo folder)
-- is added by tools/make-demo.sh, which knows the folder's full path.
INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, Visible, Transparent, PosX, PosY)
VALUES (2, 1, 'Image1', 'Pump', 'pump.png', 1, 1, 160, 333);

-- Alarms: the tank level is low below 20 % and high above 80 % (the demo
-- device's level swings between 10 % and 90 %), with the wave file
-- "alarm.wav" of the program folder as its sound (tools/make-demo.sh writes
-- one); a click on the red banner acknowledges it.
UPDATE TagVariable SET EnableAlarm = 1, MinValue = 5, LowLimit = '20', HighLimit = '80', MaxValue = 95,
       LowMessage = 'Tank level low', HighMessage = 'Tank level high', EnableSound = 1, SoundClip = 'alarm.wav'
WHERE ID = 5;

-- An event of the landing panel: the pump's start writes one event-log row
-- (an action without a new value). A start is the pump on for less than 3
-- seconds by the device's own count: values begin at 0 after a program start
-- or "Run Quantrove", so a change test of the pump itself would take a pump
-- found running for a new start; a pump found running for longer, or a count
-- not read yet (0), is none. The event holds once per start (RunOnce) and is
-- released when the count passes 2 (only a return to this panel within those
-- seconds would tell the same start again).
INSERT INTO TagEvent (PanelID, EventID, EventName, EventShowMessage, Message, RunOnce)
VALUES (1, 1, 'Pump started at level {DemoTankLevel}', 0, '', 1);
INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter)
VALUES (1, 8, '=', '1', 'DemoPump = 1');
INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter)
VALUES (1, 95, '>', '0', 'DemoPumpOnTime > 0');
INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter)
VALUES (1, 95, '<', '3', 'DemoPumpOnTime < 3');
INSERT INTO TagAction (EventID, ActionName, ID, ChangeDataModbus, NewDataValue)
VALUES (1, 'Pump log', 8, 0, '');

-- The Utilities panel: a REST grid of the line readings of the demo's REST
-- service (tools/demo_rest.py, which `make run` starts beside the program on
-- 127.0.0.1:15080), polled every 5 s, with a chart of the level and the flow
-- against the reading times; the level is coloured below 20 % and above 80 %.
INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort, SSL, Interval, RestTimeOut, APIName, ParamName,
                     HeaderColor, BodyColor, OtherColor, GridFontName, GridFontColor, GridFontSize, HeaderFontColor,
                     HeaderFontSize, GridHeight, GridWidth, PosX, PosY, EnableOutput, SetAsItemTag, VariablePrefix,
                     EnableChart, ChartColumn, ChartType, ChartLeft, ChartTop, ChartHeight, ChartWidth, ChartBgColor,
                     ShowXGrid, ShowYGrid, GridXStep, GridYStep, GridColor, ShowFrame, ChartFontColor, ChartFontSize)
VALUES (1, 3, 'Readings', '127.0.0.1', '15080', 0, 5000, 3000, 'readings', 'n=12',
        12632256, 16777215, 15790320, 'Sans Serif', 0, 9, 0, 9, 300, 360, 40, 80, 1, 1, 'R',
        1, 0, 'Line', 440, 80, 300, 560, 16777215, 1, 1, 0, 100, 13421772, 1, 0, 8);
INSERT INTO TagColumns (ID, Columns, Caption, TextAlign, ColumnAlign, Format, ConditionalFormat, MinValue, MinColor,
                        MinFontColor, MaxValue, MaxColor, MaxFontColor, ShowChart, ChartColor)
VALUES (1, 0, 'Time', 'Center', 'Center', 'hh:nn:ss', 0, '', 0, 0, '', 0, 0, 0, 0),
       (1, 1, 'Level (%)', 'Center', 'Right Justify', '0.0', 1, '20', 10079487, 0, '80', 255, 16777215, 1, 16744448),
       (1, 2, 'Flow (l/min)', 'Center', 'Right Justify', '0.00', 0, '', 0, 0, '', 0, 0, 1, 32768);

-- The built-in MQTT broker (enabled on port 1884 in TagInit above): a login that may write, and a program variable
-- that only outside writes set, shown on the landing panel. For example:
--   mosquitto_sub -h 127.0.0.1 -p 1884 -u demo -P demo -t '#' -v
--   mosquitto_pub -h 127.0.0.1 -p 1884 -u demo -P demo -t DemoSetpoint -m 42
-- The password is stored as given and replaced by its hash at the first login.
INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('demo', 'demo', 1);
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, EnableOutput, ItemName, TagDataFormat, RefreshInterval)
VALUES (90, 'DemoSetpoint', 'Program Variables', 'Float', '', '0', 0, 1, 'Setpoint', '', '1000');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (1, 90, 'ItemTagData90', 'DemoSetpoint', 'Setpoint', 'Program Variables', 'Float', '', '0', 0, '',
        1, 720, 220, 121, 21, 'Right Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 90, 'ItemTagLabel90', 'Setpoint (MQTT)', 10, 600, 222, 13421772, 1, 'Left Justify');
-- The pump's seconds on, which its start event reads, under the setpoint.
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (1, 95, 'ItemTagData95', 'DemoPumpOnTime', 'Pump on for (s)', 'Standard Modbus', 'Integer 32-bit (unsigned)', '*1@3#6',
        '0', 1, '', 1, 3, 6, 1, 720, 260, 121, 21, 'Right Justify');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 95, 'ItemTagLabel95', 'Pump on for (s)', 10, 600, 262, 13421772, 1, 'Left Justify');

-- A pop-up panel of the tank's details: a right click on the tank level of
-- the landing panel (the value under its gauge) opens it centred on the main
-- window; so does a click on the link label under the level bar. It shows the
-- level on a progress bar and in a value box, the temperature and the run
-- time, the pump's radio item, which the operator may switch from here too,
-- and the latest line readings of the demo's REST service. Its own event
-- marks the level's caption red while the level is above 80 %.
INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor, MenuID, MenuLine1, MenuLine2, LandingPanel, WebPanel, URL)
VALUES (4, 'Tank details', 15790320, 0, 'Tank', 'Details', 0, 1, '');
UPDATE TagItem SET IDPanel = 4, PanelHeight = 260, PanelWidth = 720, PanelLeft = 0, PanelTop = 0 WHERE ID = 3;
INSERT INTO TagPopUp (PanelID, PopUpName, PanelName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop, ComponentName,
                      ComponentID)
VALUES (1, 'Tank', 'Tank details', 4, 260, 720, 0, 0, 'Item Tag', 3);
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, TagFontUnderline, TagFontColor, PosX, PosY,
                      TagBackgroundColor, TagTransparent, TagAlign, Notes, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop)
VALUES (1, 91, 'ItemTagLabel91', 'Open the tank details', 10, 1, 8388608, 40, 262, 13421772, 1, 'Left Justify',
        '>:Tank details', 4, 260, 720, 0, 0);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     EnableGauge, GaugeType, GaugeOrientation, GaugeColor, GaugeBackGround, GaugeMinValue, GaugeMaxValue,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontColor, GaugeFontSize)
VALUES (4, 40, 'ItemTagData40', 'DemoTankLevel', 'Tank level', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*1@3#0',
        'DemoTankLevel*0.1', 1, '0.0', 1, 3, 0, 1, 200, 50, 121, 21, 'Right Justify',
        1, 'Progress Bar', 'Horizontal', 16744448, 15850973, 0, 100, 20, 20, 300, 16, 32768, 8);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (4, 41, 'ItemTagData41', 'DemoTemperature', 'Temperature', 'Standard Modbus', 'Float', '*1@3#2',
        '0', 1, '0.0', 1, 3, 2, 1, 200, 90, 121, 21, 'Right Justify');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)
VALUES (4, 42, 'ItemTagData42', 'DemoRunTime', 'Run time', 'Standard Modbus', 'Integer 32-bit (unsigned)', '*1@3#4',
        '0', 1, '', 1, 3, 4, 1, 200, 130, 121, 21, 'Right Justify');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, TagDataFormat,
                     TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign,
                     TagFontColor, TagBackgroundColor)
VALUES (4, 43, 'ItemTagData43', 'DemoPump', 'Pump running', 'Standard Modbus', 'Boolean', '*1@1#0',
        '0', 0, '', 1, 1, 0, 1, 200, 175, 121, 16, 'Left Justify',
        12632256, 65280);
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, PosX, PosY, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (4, 40, 'ItemTagLabel40', 'Tank level (%)', 10, 20, 52, 15790320, 1, 'Left Justify'),
       (4, 41, 'ItemTagLabel41', 'Temperature (C)', 10, 20, 92, 15790320, 1, 'Left Justify'),
       (4, 42, 'ItemTagLabel42', 'Run time (s)', 10, 20, 132, 15790320, 1, 'Left Justify'),
       (4, 43, 'ItemTagLabel43', 'Pump (click to switch)', 10, 20, 175, 15790320, 1, 'Left Justify');

-- The pop-up's own event: while the level is above 80 % the caption of its
-- level turns red and says so; it is restored when the level falls again.
INSERT INTO TagEvent (PanelID, EventID, EventName, EventShowMessage, Message, RunOnce)
VALUES (4, 2, 'Tank level above 80 %', 0, '', 1);
INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter)
VALUES (2, 40, '>', '80', 'DemoTankLevel > 80');
INSERT INTO TagActionLabel (EventID, ActionName, ID, TagCaption, TagFontColor, TagBackgroundColor, NewTagCaption,
                            NewTagFontColor, NewTagBackgroundColor)
VALUES (2, 'Level caption', 40, 'Tank level (%)', 0, 15790320, 'Tank level HIGH (%)', 255, 15790320);

-- The pop-up's REST grid: the latest six line readings, polled every 5 s
-- while the window is open.
INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort, SSL, Interval, RestTimeOut, APIName, ParamName,
                     HeaderColor, BodyColor, OtherColor, GridFontName, GridFontColor, GridFontSize, HeaderFontColor,
                     HeaderFontSize, GridHeight, GridWidth, PosX, PosY, EnableOutput, SetAsItemTag, VariablePrefix,
                     EnableChart)
VALUES (2, 4, 'TankReadings', '127.0.0.1', '15080', 0, 5000, 3000, 'readings', 'n=6',
        12632256, 16777215, 15790320, 'Sans Serif', 0, 9, 0, 9, 190, 330, 370, 20, 1, 0, 'T', 0);
INSERT INTO TagColumns (ID, Columns, Caption, TextAlign, ColumnAlign, Format, ConditionalFormat, MinValue, MinColor,
                        MinFontColor, MaxValue, MaxColor, MaxFontColor, ShowChart, ChartColor)
VALUES (2, 0, 'Time', 'Center', 'Center', 'hh:nn:ss', 0, '', 0, 0, '', 0, 0, 0, 0),
       (2, 1, 'Level (%)', 'Center', 'Right Justify', '0.0', 1, '20', 10079487, 0, '80', 255, 16777215, 0, 0),
       (2, 2, 'Flow (l/min)', 'Center', 'Right Justify', '0.00', 0, '', 0, 0, '', 0, 0, 0, 0);

-- The demo panels were last modified when they were made.
UPDATE TagPanel SET LastModified = CreateDateTime WHERE LastModified IS NULL;
