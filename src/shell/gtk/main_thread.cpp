/*
 * Queues closures on GLib's default main context and compares thread ids; until markMainThread has
 * run, onMainThread is false on every thread.
 */
#include "shell/gtk/main_thread.hpp"

#include <glib.h>

#include <thread>

namespace vantreo {
namespace {

std::thread::id mainThreadId;

gboolean runTask(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

// Called when the source is destroyed, so even a task that never ran is freed.
void deleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void postToMain(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new std::function<void()>(std::move(task)), deleteTask);
}

bool onMainThread() { return std::this_thread::get_id() == mainThreadId; }

void markMainThread() { mainThreadId = std::this_thread::get_id(); }

}  // namespace vantreo
