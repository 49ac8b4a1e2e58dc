-- Demo rows for a new companion database (quantrove-newdb companion --demo).
-- One device path: the simulated tank of tools/demo_device.py, which
-- `make run` starts on 127.0.0.1:15020 before the program. Its items are the
-- demo's device variables (TagVariable IDs 5 to 8 of demo-config.sql), with
-- the same names, function codes and addresses.
INSERT INTO topics (TopicID, TopicName, IPAddress, PortNumber, UnitID, SlaveDeviceType, UpdateInterval, DelayBetweenPoll,
                    ReplyTimeOut, Retries, ConnectionTimeOut, Endian, IsOnline)
VALUES (1, 'Demo tank', '127.0.0.1', 15020, 1, 'Standard Modbus', 500, 10, 1000, 1, 2000, 0, 0);

INSERT INTO items (ID, TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, ModBusDataType, Content)
VALUES (1, 1, 'DemoTankLevel', 3, 0, 1, 'Integer 16-bit (unsigned)', '');
INSERT INTO items (ID, TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, ModBusDataType, Content)
VALUES (2, 1, 'DemoTemperature', 3, 2, 2, 'Float', '');
INSERT INTO items (ID, TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, ModBusDataType, Content)
VALUES (3, 1, 'DemoRunTime', 3, 4, 2, 'Integer 32-bit (unsigned)', '');
INSERT INTO items (ID, TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, ModBusDataType, Content)
VALUES (4, 1, 'DemoPump', 1, 0, 1, 'Boolean', '');
INSERT INTO items (ID, TopicID, ItemName, FunctionCode, ModBusAddress, ModBusLength, ModBusDataType, Content)
VALUES (5, 1, 'DemoPumpOnTime', 3, 6, 2, 'Integer 32-bit (unsigned)', '');
