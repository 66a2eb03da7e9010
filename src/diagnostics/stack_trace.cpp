#include "diagnostics/stack_trace.h"

#include <cstdint>

#define BACKWARD_HAS_DW 1
#include <backward.hpp>

namespace kingdoms {
namespace {

constexpr size_t kMaxFrames = 128;

}  // namespace

void AppendStackTrace(std::string& out, const void* returnAddress) {
  // The unwinder records each return address minus one (an address inside the call instruction).
  void* callSite = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(returnAddress) - 1);
  backward::StackTrace stack;
  stack.load_from(callSite, kMaxFrames);
  backward::TraceResolver resolver;
  resolver.load_stacktrace(stack);
  for (size_t i = 0; i < stack.size(); ++i) {
    const backward::ResolvedTrace frame = resolver.resolve(stack[i]);
    const std::string& function = frame.object_function.empty() ? frame.source.function : frame.object_function;
    // The unwinder ends with an address outside every module; it names nothing.
    if (function.empty() && frame.source.filename.empty()) continue;
    out += frame.source.filename;
    out += ' ';
    out += function;
    out += "\r\n";
  }
}

}  // namespace kingdoms
