#pragma once

namespace vantreo {

// A GUI program has no standard error of its own when started from a console window. Called
// first in main: attaches to the parent's console and sends stderr and stdout there; does
// nothing when standard error already goes somewhere (a file, a pipe, or Wine's terminal).
void reachParentConsole();

}  // namespace vantreo
