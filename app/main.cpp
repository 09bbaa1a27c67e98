/*
 * Passes the command line and ql_application_main to ql_startup_main, whose result becomes the
 * exit status.
 */
#include "application.h"
#include "startup.h"

int main(int argc, char **argv)
{
    return ql_startup_main(argc, argv, ql_application_main);
}
