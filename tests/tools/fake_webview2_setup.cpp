// Stands in for the WebView2 runtime's bootstrapper in the missing-runtime test: notes its
// arguments in the file VANTREO_TEST_SETUP_MARKER names, installs nothing.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* marker = std::getenv("VANTREO_TEST_SETUP_MARKER");
  if (!marker) return 2;
  FILE* file = std::fopen(marker, "w");
  if (!file) return 3;
  std::fputs("ran", file);
  for (int i = 1; i < argc; ++i) std::fprintf(file, " %s", argv[i]);
  std::fputs("\n", file);
  std::fclose(file);
  return 0;
}
