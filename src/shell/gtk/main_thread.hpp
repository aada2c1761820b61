#pragma once

#include <functional>

namespace vantreo {

// Runs the task on the GTK main thread, from any thread. g_idle_add rather than
// g_main_context_invoke: the latter runs on the caller when the loop is not running.
void postToMain(std::function<void()> task);

// True on the thread that initialised the shell (the GTK main thread).
bool onMainThread();
void markMainThread();

}  // namespace vantreo
