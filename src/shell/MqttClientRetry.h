#pragma once
// "Run Quantrove" makes the MQTT client from the Broker and Subscriptions
// rows. When the configuration file is held by another program at that
// moment, the set-up is tried again every few seconds until it goes
// through, so the client comes back once the file is free; a try never
// waits on the lock on the main thread. Entering the editor or quitting
// ends the tries.
namespace qr {

class Shell;

// The set-up now; when it throws, the tries are armed and the error is
// thrown on for the restart to report.
void makeMqttClientOrRetry(Shell& shell);

} // namespace qr
