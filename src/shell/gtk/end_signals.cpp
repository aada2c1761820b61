#include "shell/gtk/end_signals.hpp"

#include <glib-unix.h>

#include <csignal>

namespace vantreo {

EndSignals::EndSignals() {
  // Low priority: messages from the page already queued (a change on its way) are taken first.
  for (int number : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add_full(G_PRIORITY_LOW, number, &EndSignals::handle, this, nullptr);
  }
}

void EndSignals::onSignal(std::function<void()> action) { close = std::move(action); }

int EndSignals::handle(void* data) {
  auto* self = static_cast<EndSignals*>(data);
  self->arrived = true;
  if (self->close) self->close();
  // Stays: a second signal while the saves finish must not end the process either.
  return G_SOURCE_CONTINUE;
}

}  // namespace vantreo
