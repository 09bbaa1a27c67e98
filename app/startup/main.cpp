/*
 * Sets up signal handling before start-up, which then runs the event loop.
 */
#include "application.h"
#include "exit_signals.h"
#include "startup.h"

int main(int argc, char **argv)
{
    ql_install_exit_signals();
    return ql_startup_main(argc, argv, ql_application_main);
}
