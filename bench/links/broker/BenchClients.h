#pragma once
// The clients of the broker benches, run as processes of their own (this
// bench's executable started with a first argument naming the role), the
// same program for the built-in broker and for mosquitto, so that neither
// the load nor its measurement shares a thread with the broker measured and
// what is timed is the broker, not its client. They talk plain sockets to
// 127.0.0.1 and time with the monotonic clock, which every process of the
// machine shares. Where a role counts, it reads big chunks and frames them
// by their fixed headers alone, far cheaper than either broker's work per
// message.
//
//   --publish-burst PORT USER PASSWORD CONNECTIONS TOPICS ROUNDS
//       CONNECTIONS connections log in; each has its topics "V<c*TOPICS+t>"
//       and its QoS 0 PUBLISH messages made beforehand: ROUNDS rounds over
//       its TOPICS topics, the payload of round r and topic t r*TOPICS+t+1
//       (so the last payload of a topic is (ROUNDS-1)*TOPICS+t+1), then a
//       PINGREQ. Prints "ready", waits for a line on standard input, then
//       sends on every connection at once (non-blocking, as fast as the
//       broker takes them) and prints "START_US END_US CPU_US": when the
//       sending began, when the last PINGRESP was back (the broker had
//       handled every message before it) and the CPU this process used
//       since the start.
//   --count-subscribers PORT USER PASSWORD SESSIONS EXPECTED
//       SESSIONS connections log in and subscribe to "#", prints "ready",
//       then counts the PUBLISH packets each receives until every one has
//       EXPECTED, keeps counting 300 ms longer (what arrives beyond), and
//       prints "DONE_US TOTAL CPU_US": when the last session had its
//       EXPECTED (-1: not within 120 s without a packet, or a line or the
//       end on standard input came first), all it counted, and the CPU this
//       process used while it counted.
//   --flood-publisher PORT TOPIC USER PASSWORD
//       connects, prints "ready", waits for "go MILLISECONDS" on standard
//       input, then sends QoS 0 PUBLISH messages to TOPIC as fast as the
//       socket takes them, each payload the monotonic microseconds it was
//       made at; then a PINGREQ, and when its PINGRESP is back (the broker
//       has taken every message before it) prints
//       "COUNT START_US END_US LAST_PAYLOAD_US".
//   --flood-subscriber PORT CLIENT_ID USER PASSWORD
//       connects, subscribes to "#", prints "ready" and counts what it
//       receives. Standard input then names the last payload of each topic
//       ("TOPIC PAYLOAD_US" lines, then "end"); the subscriber stops when it
//       has received all of them (30 s at most) and prints
//       "COUNT LAT_P50_MS LAT_P99_MS LAT_MAX_MS GAP_P99_MS GAP_MAX_MS" and
//       one "TOPIC LAST_PAYLOAD_US ARRIVAL_US" line per topic. Latency is
//       arrival minus payload; a gap is the time between two arrivals on one
//       topic.
//   --subscribe-storm PORT USER PASSWORD SESSIONS FILTERS [PER_PACKET]
//       logs SESSIONS connections in, prints "ready", waits for a line on
//       standard input, then each connection sends its FILTERS filters
//       ("V" + a number of its own) at once in SUBSCRIBE packets of
//       PER_PACKET filters each (1 unless given); when every SUBACK is back
//       it prints the microseconds that took.
//   --login-rounds PORT COUNT BATCH KEEP
//       COUNT known clients "user<n>" (password "secret") log in, BATCH at
//       once, and leave; prints "ready", waits for a line on standard
//       input, then they log in again one after another on non-blocking
//       sockets, each leaving at once or (KEEP 1) staying connected, and the
//       microseconds of that round are printed; a second line on standard
//       input closes the kept connections.
// An empty USER logs in without a user name.

namespace qr::bench {

// The exit code of the role the arguments name; -1 when they name none.
int benchClientMain(int argc, char** argv);

} // namespace qr::bench
