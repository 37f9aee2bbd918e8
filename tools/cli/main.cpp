/*
 * Program entry: passes the arguments to RunMain and returns its exit status.
 */
#include "commands.h"

int main(int argc, char** argv) { return zcli::RunMain(argc, argv); }
