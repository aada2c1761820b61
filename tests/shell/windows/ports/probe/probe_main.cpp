// A GUI program with the program file's resources and the program's first line, nothing else.
#include <cstdio>

#include "shell/windows/console.hpp"

int main() {
  vantreo::reachParentConsole();
  std::fputs("vantreo-probe: standard error reaches the caller\n", stderr);
  return 3;
}
