#pragma once

// The test peers: real servers on 127.0.0.1 that a test starts and whose
// destructors stop them (the whole process group) and remove their folders.
#include "peers/HttpPeer.h"
#include "peers/MariaDbPeer.h"
#include "peers/MosquittoPeer.h"
#include "peers/PeerProcess.h"
#include "peers/Ports.h"
#include "peers/SocatPair.h"
#include "peers/TempDir.h"
