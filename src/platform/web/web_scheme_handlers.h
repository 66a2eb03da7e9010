// WebSchemeHandlers: the registry of address schemes that web requests serve without the network.
//
// A handler is registered under an address prefix such as "file://" or "jar:file://" and turns a
// whole address into bytes or an error text. A web request whose address begins with a registered
// prefix (compared without regard to case; the longest matching prefix wins) is served by that
// handler; "http://" and "https://" addresses go to the network; any other address fails.
// "file://" is registered from the start (see file_scheme.h); registering a prefix again replaces
// its handler.
//
// Thread-safety: all functions may be called from any thread. Handlers are called on the web
// transfer thread, one at a time, so a handler must be safe to call from that thread and should
// not block for long: the network transfers wait while it runs. An exception a handler throws
// becomes the request's error ("Address handler failed: ...").
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "platform/web/web_types.h"

namespace kingdoms {

// A handler's answer: the content, or the error text.
using SchemeHandler = std::function<Result<WebBytes>(const std::string& url)>;

class WebSchemeHandlers {
 public:
  static void Register(std::string prefix, SchemeHandler handler);
  static void Unregister(std::string_view prefix);

  // The handler for `url`, or an empty function when no registered prefix matches.
  static SchemeHandler Find(std::string_view url);
};

// Runs `handler` on `url`; an exception it throws becomes the error "Address handler failed: ...".
Result<WebBytes> CallSchemeHandler(const SchemeHandler& handler, const std::string& url);

// Reads a local address ("file://", "jar:file://" once registered) now, on the calling thread,
// with the handler that web requests use: the one reader of local addresses for synchronous and
// asynchronous opens alike. Errors: those of CallSchemeHandler, and "No local reader for
// address: <url>" for an address no handler serves.
Result<WebBytes> ReadLocalAddress(const std::string& url);

}  // namespace kingdoms
