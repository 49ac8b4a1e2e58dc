#pragma once
// What the program prints on its terminal. An operator's terminal shows what
// the program itself has to say; the libraries' own chatter (Qt's warnings,
// the web engine's start-up log, the audio back end looking for a sound
// server) is left out unless asked for with --verbose or QUANTROVE_VERBOSE=1.
// Called first thing in main(), before the application object exists.
namespace qr {

bool verboseRequested(int argc, char** argv);
void quietenLibraries();

} // namespace qr
