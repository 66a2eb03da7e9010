/*
 * Keeps one process-wide table of address prefixes and their handlers, and answers which handler
 * serves an address. The table is built on first use with the file prefix already in it, and its
 * mutex guards each access. Find copies the handler out, so ReadLocalAddress runs it through
 * CallSchemeHandler with the mutex free, and a handler may register or unregister prefixes itself.
 */
#include "platform/web/web_scheme_handlers.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <mutex>

#include "platform/web/ascii_text.h"
#include "platform/web/file_scheme.h"

namespace kingdoms {
namespace {

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, SchemeHandler> handlers;  // keyed by the lowercased prefix

  Registry() { handlers.emplace(std::string(kFileSchemePrefix), ReadFileAddress); }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void WebSchemeHandlers::Register(std::string prefix, SchemeHandler handler) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.handlers.insert_or_assign(Lowercase(prefix), std::move(handler));
}

void WebSchemeHandlers::Unregister(std::string_view prefix) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.handlers.erase(Lowercase(prefix));
}

SchemeHandler WebSchemeHandlers::Find(std::string_view url) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const SchemeHandler* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [prefix, handler] : registry.handlers) {
    if (prefix.size() > bestLength && StartsWithNoCase(url, prefix)) {
      best = &handler;
      bestLength = prefix.size();
    }
  }
  // The copy is made before the lock is released, because best points into the map.
  return best != nullptr ? *best : SchemeHandler();
}

Result<WebBytes> CallSchemeHandler(const SchemeHandler& handler, const std::string& url) {
  try {
    return handler(url);
  } catch (const std::exception& e) {
    return Status::Error(std::string("Address handler failed: ") + e.what());
  }
}

Result<WebBytes> ReadLocalAddress(const std::string& url) {
  const SchemeHandler handler = WebSchemeHandlers::Find(url);
  if (!handler) return Status::Error("No local reader for address: " + url);
  return CallSchemeHandler(handler, url);
}

}  // namespace kingdoms
