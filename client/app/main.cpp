/*
 * Hands the command line to drovik::runMain() and returns its result.
 */
#include "client/app/entry.h"

int main(int argc, char** argv) { return drovik::runMain(argc, argv); }
