// The engine's entry point.
#include <cstdlib>

#include "frontend/startup.h"

int main(int argc, char** argv) { std::exit(vardel::runProgram(argc, argv)); }
