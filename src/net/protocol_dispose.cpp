/*
 * Turns schema text into layouts in steps that a caller chains: parse the text, build the bodies
 * of one section, then key message layouts by number. A body given as an object is built by
 * BuildBody and AddField, which call each other for inline structures. A body given as a string is
 * looked up in the struct table, so "struct" has to be built before the message sections. The
 * reason for a bad body travels up in an error string to GetProtocols, which logs it and drops the
 * whole section.
 */
#include "net/protocol_dispose.h"

#include <charconv>
#include <exception>

#include "diagnostics/logger.h"
#include "platform/base/json_text.h"

namespace kingdoms {
namespace {

std::shared_ptr<const Protocol> BuildBody(const ProtocolJson& body, std::string& error);

// Writes error only when it returns false. Outer levels pass the text on unchanged, so it names
// the innermost field: {"in": {"deep": [[]]}} reports "deep", not "in".
bool AddField(Protocol& layout, const std::string& name, const ProtocolJson& value, std::string& error) {
  if (value.is_string()) {
    layout.AddItem(name, value.get<std::string>(), false, nullptr);
    return true;
  }
  if (value.is_object()) {
    auto child = BuildBody(value, error);
    if (!child) return false;
    layout.AddItem(name, "", false, std::move(child));
    return true;
  }
  // The empty test must come before front(), which is undefined on an empty array.
  if (value.is_array() && !value.empty()) {
    const ProtocolJson& first = value.front();
    if (first.is_string()) {
      layout.AddItem(name, first.get<std::string>(), true, nullptr);
      return true;
    }
    if (first.is_object()) {
      auto child = BuildBody(first, error);
      if (!child) return false;
      layout.AddItem(name, "localStruct", true, std::move(child));
      return true;
    }
  }
  // Also reached by a list whose first element is neither a string nor an object, such as [[]] or
  // [3].
  error = "field " + name + " has no type: " + value.dump();
  return false;
}

// Null means failure only: an empty object gives a layout with no items. A layout that was partly
// filled when a field failed is discarded.
std::shared_ptr<const Protocol> BuildBody(const ProtocolJson& body, std::string& error) {
  auto layout = std::make_shared<Protocol>();
  for (const auto& [name, value] : body.items()) {
    if (!AddField(*layout, name, value, error)) return nullptr;
  }
  return layout;
}

}  // namespace

// The result is borrowed from the table and must not outlive its entry. A null table is logged in
// the same way as an unknown name.
const Protocol* FindStruct(const StructTable* pStructs, std::string_view pStructName) {
  if (pStructs != nullptr) {
    auto found = pStructs->find(pStructName);
    if (found != pStructs->end()) return found->second.get();
  }
  Logger::LogError("can not find struct of {0}", pStructName);
  return nullptr;
}

std::optional<ProtocolJson> ProtocolDispose::GetJsonRoot(std::string_view pJsonText) {
  if (pJsonText.empty()) {
    Logger::LogError("Json text is null");
    return std::nullopt;
  }
  Result<ProtocolJson> root = ParseJsonText<ProtocolJson>(pJsonText);
  if (root) return std::move(*root);
  Logger::LogError("Load json error:{0}", root.error());
  return std::nullopt;
}

std::optional<NamedProtocols> ProtocolDispose::GetSection(const ProtocolJson& pRoot, const char* pSection,
                                                          const StructTable* pStructs) {
  try {
    // at() throws when the member is missing and also when the root is not an object, for example
    // a bare array; the catch turns both into a logged failure.
    return GetProtocols(pRoot.at(pSection), pStructs);
  } catch (const std::exception& missing) {
    Logger::LogError("{0}", missing.what());
    return std::nullopt;
  }
}

std::optional<NamedProtocols> ProtocolDispose::GetProtocols(const ProtocolJson& pJsonData,
                                                            const StructTable* pStructs) {
  if (pJsonData.is_null()) {
    Logger::LogError("jsonData is null");
    return std::nullopt;
  }
  if (!pJsonData.is_object()) {
    Logger::LogError("protocol section is not an object: {0}", pJsonData.dump());
    return std::nullopt;
  }
  NamedProtocols layouts;
  layouts.reserve(pJsonData.size());
  for (const auto& [name, body] : pJsonData.items()) {
    std::string error;
    auto layout = GetProtocol(body, pStructs, error);
    if (!layout) {
      Logger::LogError("{0}", error);
      Logger::LogError("protocol error dateKey:{0}", name);
      return std::nullopt;
    }
    layouts.emplace_back(name, std::move(layout));
  }
  return layouts;
}

std::shared_ptr<const Protocol> ProtocolDispose::GetProtocol(const ProtocolJson& pJsonData,
                                                             const StructTable* pStructs, std::string& pError) {
  if (pJsonData.is_string()) {
    if (pStructs == nullptr) {
      pError = "a structure body must be an object: " + pJsonData.dump();
      return nullptr;
    }
    const std::string& structName = pJsonData.get_ref<const std::string&>();
    const Protocol* named = FindStruct(pStructs, structName);
    if (named == nullptr) {
      pError = "unknown structure " + structName;
      return nullptr;
    }
    // Each message gets its own Protocol object, even when several messages name the same
    // structure.
    auto copy = std::make_shared<Protocol>();
    for (const ProtocolItem& item : named->items()) copy->AddItem(item);
    return copy;
  }
  if (!pJsonData.is_object()) {
    pError = "a body must be an object or a structure name: " + pJsonData.dump();
    return nullptr;
  }
  return BuildBody(pJsonData, pError);
}

MessageTable ProtocolDispose::ProtocolsToIntId(const NamedProtocols& pDict) {
  MessageTable table;
  table.reserve(pDict.size());
  for (const auto& [name, layout] : pDict) {
    std::optional<std::int32_t> id = ParseIdentifier(name);
    if (!id) {
      Logger::LogError("encode protocol id error:{0}", name);
      continue;
    }
    // emplace leaves an existing entry alone, so with "10" followed by "0010" the layout of "10"
    // stays.
    if (!table.emplace(*id, layout).second) Logger::LogError("encode protocol id has exist:{0}", name);
  }
  return table;
}

std::optional<std::int32_t> ProtocolDispose::ParseIdentifier(std::string_view pText) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const std::size_t first = pText.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view text = pText.substr(first, pText.find_last_not_of(kBlanks) - first + 1);
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a plus.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Rejects a lone sign, and a second one as in "+-5", whose minus from_chars would otherwise
  // accept.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // 64 bits let the range be checked after the sign is applied: the magnitude of -2147483648 does
  // not fit in 32 bits.
  std::int64_t magnitude = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Parsing must use up the whole text: "1e3" stops at the "e" and is refused.
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace kingdoms
