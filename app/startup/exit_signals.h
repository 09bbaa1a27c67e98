// What a signal that ends the program does first: no private copy of a
// piped input and no diff program outlives it.
#pragma once

// Installs handlers for SIGTERM, SIGINT and SIGHUP that clean up and then end
// the process by the same signal, as if no handler had been there.
void ql_install_exit_signals();
