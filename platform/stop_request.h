// Ctrl-C and SIGTERM (Ctrl-C and Ctrl-Break on Windows) as a request to
// stop: the run finishes what it can and writes it, instead of dying with
// it unwritten.
#pragma once

// From here on a stop signal sets the request. No SA_RESTART: a read or a
// wait that is under way returns, so that the request is seen at once.
void catchStopRequests();

// Whether a stop was asked for.
bool stopWasRequested();

// Asks for a stop as a signal does.
void requestStop();
