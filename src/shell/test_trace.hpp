#pragma once

namespace vantreo {

// Test-hook builds note moments of a run (milliseconds since the epoch and a word) in
// the file named by VANTREO_TEST_TRACE, for the start-up benchmark. Otherwise nothing.
void traceMoment(const char* what);

}  // namespace vantreo
