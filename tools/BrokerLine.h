#pragma once
// The line `make run` prints about the demo's built-in MQTT broker, read
// from a configuration database with the program's own readers: the
// settings row as the start-up reads it, where the broker listens as the
// broker takes it (a trial listen on that address and port, so a port that
// another program holds or an address of another machine is told before the
// program meets it), and the demo login as the broker's user table holds
// it. The password is named only while it is still the published "demo".
#include <QSqlDatabase>
#include <QString>

namespace qr::tools {

QString brokerLine(QSqlDatabase config);

} // namespace qr::tools
