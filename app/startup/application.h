// The application's event loop: builds the windows and controllers, then runs
// until the application quits. Its result is the exit status.
#pragma once

int ql_application_main(int argc, char **argv);
