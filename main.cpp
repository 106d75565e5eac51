/*
 * Passes the process arguments straight to client_main and returns its result.
 */
#include "client/app_main.h"

int main(int argc, char** argv) { return nadrel::client_main(argc, argv); }
