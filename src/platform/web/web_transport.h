// WebTransport: the one process-wide thread that carries out web requests.
//
// The thread runs a curl multi handle for the network transfers and calls the address-scheme
// handlers for local addresses. It starts with the first request that is sent and stops at
// process exit or when Shutdown() is called; a request sent after Shutdown() starts it again.
// There is never more than one transfer thread, however many requests are in flight.
//
// Thread-safety: all functions may be called from any thread. The transfer thread never calls
// into user code other than the scheme handlers (see web_scheme_handlers.h).
#pragma once

#include <memory>

#include "platform/web/web_scheme_handlers.h"
#include "platform/web/web_transfer.h"

namespace kingdoms {

class WebTransport {
 public:
  // Hands `transfer` to the transfer thread, starting the thread when none runs. The transfer is
  // served by `localHandler` when one is given, otherwise over the network. A transfer whose
  // `cancelled` flag is raised is dropped unfinished.
  static void Submit(std::shared_ptr<WebTransfer> transfer, SchemeHandler localHandler = {});

  // Makes the transfer thread look at its transfers now (a cancelled one is dropped promptly).
  static void Wake();

  // Stops the transfer thread and waits for it to end. Transfers it still held finish with the
  // error "Web transport shut down". Does nothing when no thread runs.
  static void Shutdown();
};

}  // namespace kingdoms
