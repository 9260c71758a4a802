#pragma once

// SIGTERM, SIGINT and SIGHUP end the event loop as closing the window does, so that everything leaving
// runs (the editors keep what they hold). A second signal while leaving ends the program at once.
void quitOnTerminationSignals();
