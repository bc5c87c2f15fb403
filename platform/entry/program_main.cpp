// The process entry of the program on this platform: no arguments reach the program.
#include "entry/run_program.h"

int main() { return quenlith::entry::runProgram(); }
