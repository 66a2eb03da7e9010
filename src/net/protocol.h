// Protocol and ProtocolItem: the layouts of the server protocol, read from the protocol schema.
//
// A Protocol is an ordered list of fields; the order is the order of the fields on the wire. A
// ProtocolItem is one field: its name (also its key in the Lua table of a message), its type name
// (a primitive name, the name of a named structure, "localStruct" for a list of inline
// structures, or empty for one inline structure), whether it is a list, and the inline layout of
// the two inline cases.
//
// Layouts are built once by ProtocolDispose and never change afterwards; inline layouts are
// shared (a message body that names a structure copies its fields and shares their inline
// layouts). Every layout carries a serial that no other layout of the process has, so that caches
// kept per layout (the interned Lua keys of the codec) can never mistake a new layout for an old
// one.
//
// Thread-safety: a built layout is immutable and may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kingdoms {

class Protocol;

// The wire kind of a type name, resolved once when the field is created.
enum class ProtocolKind : std::uint8_t {
  kUInt8, kInt8, kUInt16, kInt16, kUInt32, kInt32, kUInt64, kInt64,
  kFloat32, kFloat64,
  kFloat,  // "float": 8 bytes, except 4 when read as a list element
  kBool, kString, kBinary,
  kStruct,  // a named structure, or an inline one when childProtocol() is set
};

ProtocolKind ProtocolKindOf(std::string_view typeName);

class ProtocolItem {
 public:
  ProtocolItem(std::string pName, std::string pType, bool pIsArray, std::shared_ptr<const Protocol> pProtocol);

  const std::string& name() const { return m_Name; }
  const std::string& type() const { return m_Type; }
  bool isArray() const { return m_IsArray; }
  // The inline layout, or null.
  const Protocol* childProtocol() const { return m_ChildProtocol.get(); }
  ProtocolKind kind() const { return kind_; }

  // The type name, followed by "[]" for a list (a display form only).
  std::string NoteType() const;

 private:
  friend class Protocol;
  std::string m_Name;
  std::string m_Type;
  bool m_IsArray;
  std::shared_ptr<const Protocol> m_ChildProtocol;
  ProtocolKind kind_;
};

class Protocol {
 public:
  Protocol();
  // A copy would share the serial; copy fields with AddItem instead.
  Protocol(const Protocol&) = delete;
  Protocol& operator=(const Protocol&) = delete;

  void AddItem(std::string pName, std::string pType, bool pIsArray, std::shared_ptr<const Protocol> pProtocol);
  // Appends a copy of an existing field (name, type, list flag, shared inline layout).
  void AddItem(const ProtocolItem& item) { m_ItemList.push_back(item); }

  const std::vector<ProtocolItem>& items() const { return m_ItemList; }
  std::uint64_t serial() const { return serial_; }

 private:
  std::vector<ProtocolItem> m_ItemList;
  std::uint64_t serial_;
};

}  // namespace kingdoms
