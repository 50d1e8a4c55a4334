// Requests from outside the program that it end: SIGTERM, SIGINT and SIGHUP (the session's
// logout sends one of these, or takes the display away). A signal only records the request and
// wakes the backend's wait(); the backend then reports it as close requests marked as
// termination (display.h), and the windowing layer ends what is on the screen in order.
#pragma once

namespace display {

class Backend;

// Installs the process's handlers for the three signals, once; later calls do nothing. A SIGINT
// or SIGHUP that the process was started with ignored stays ignored (a background job, nohup).
void catch_termination_signals();

// Starts what turns a caught signal into a wake-up of the registered backend (a thread of its
// own), once the handlers are installed; a backend calls it before it first sleeps. Until then a
// signal is only recorded: a process's start-up stays single-threaded, and a backend that does not
// sleep looks at the request anyway.
void watch_termination_signals();

// What the signals do, for callers that are not signal handlers (tests, the desktop's own quit).
void request_termination();

// True once for every request (several before a call count as one).
bool take_termination_request();
// Whether a request waits to be taken, leaving it there: what waits for another program (a
// clipboard's owner) gives up then.
bool termination_pending();

// The backend whose wait() a request ends: the latest that registered and is still there. A
// backend registers itself when it is made and withdraws before it is destroyed.
void register_termination_wake(Backend* backend);
void withdraw_termination_wake(Backend* backend);

}  // namespace display
