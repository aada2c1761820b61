// Prints the QR picture of each argument (its side, then its path), so that a build for one
// system can be compared with a build for the other (scripts/test-windows-program).
#include <cstdio>
#include <iostream>

#include "shell/qr_code.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const vantreo::QrPicture picture = vantreo::qrPictureOf(argv[i]);
    std::cout << picture.size << '\n' << picture.path << '\n';
  }
  return 0;
}
