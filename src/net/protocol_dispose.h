// ProtocolDispose: the builder that turns the protocol schema, a JSON document, into layouts.
//
// The document's root object has the sections "struct" (structure name -> body), "encode" and
// "decode" (message identifier -> body). A body is an object whose members are the fields in
// document order; a member's value is a type name (string), a list (an array: its first element
// is a type name, or an object for a list of inline structures, "localStruct"; further elements
// are ignored) or a single inline structure (an object, type name empty). Any other value
// (number, truth value, null, empty array) fails the section. A message body may instead be a
// string naming a structure of "struct": the message takes a copy of that structure's fields.
// A field whose type names a structure is not checked here; the codec resolves it when used.
//
// Failures are logged through the Logger with the schema's own texts and answered with absent.
//
// Thread-safety: stateless; any thread (the struct table passed in must not change meanwhile).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/protocol.h"

namespace kingdoms {

using ProtocolJson = nlohmann::ordered_json;

// Layouts by member name, in document order.
using NamedProtocols = std::vector<std::pair<std::string, std::shared_ptr<const Protocol>>>;

struct ProtocolNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using StructTable =
    std::unordered_map<std::string, std::shared_ptr<const Protocol>, ProtocolNameHash, std::equal_to<>>;
using MessageTable = std::unordered_map<std::int32_t, std::shared_ptr<const Protocol>>;

class ProtocolDispose {
 public:
  // The parsed document, or absent after "Json text is null" (empty text) or
  // "Load json error:" + the parser's error text.
  static std::optional<ProtocolJson> GetJsonRoot(std::string_view pJsonText);

  // The member `pSection` of the root, built with GetProtocols; absent when the member is missing
  // (the JSON reader's error text is logged) or the section fails.
  static std::optional<NamedProtocols> GetSection(const ProtocolJson& pRoot, const char* pSection,
                                                  const StructTable* pStructs);

  // One section. A null section logs "jsonData is null"; a body that cannot be built logs its
  // reason, then "protocol error dateKey:" + the member name; both fail the section.
  // pStructs resolves bodies given as a string; when null (section "struct") a string body fails.
  static std::optional<NamedProtocols> GetProtocols(const ProtocolJson& pJsonData, const StructTable* pStructs);

  // One body, or null with the reason in pError.
  static std::shared_ptr<const Protocol> GetProtocol(const ProtocolJson& pJsonData, const StructTable* pStructs,
                                                     std::string& pError);

  // Identifiers for the member names, first one in document order kept. A name that is not a
  // 32-bit decimal integer logs "encode protocol id error:" + name, a repeated identifier
  // "encode protocol id has exist:" + name; both are skipped.
  static MessageTable ProtocolsToIntId(const NamedProtocols& pDict);

  // A decimal 32-bit signed integer; surrounding blanks, a sign and leading zeros are accepted.
  static std::optional<std::int32_t> ParseIdentifier(std::string_view pText);
};

// The named structure, or null after logging "can not find struct of " + the name.
const Protocol* FindStruct(const StructTable* pStructs, std::string_view pStructName);

}  // namespace kingdoms
