// The engine's entry point.
#include "frontend/startup.h"

#include <cstdlib>

int main(int argc, char** argv) {
    std::exit(vardel::runProgram(argc, argv));
}
