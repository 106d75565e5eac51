#pragma once
// The client's entry point, kept out of main.cpp so that tests can start it too.
namespace nadrel {
int client_main(int argc, char** argv);
}
