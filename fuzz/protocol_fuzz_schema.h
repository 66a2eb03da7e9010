// The protocol schema of the protocol fuzz targets: every type as a single field and as a list
// element, named, inline and self-referencing structures, lists of structures and a structure
// name that does not exist. Every message has the same layout in "encode" and "decode", so a
// payload the encoder writes is one the decoder reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kingdoms::fuzz {

inline constexpr const char* kStructs = R"({
  "Item": {"id": "uint32", "count": "uint16"},
  "Hero": {"id": "uint64", "name": "string", "items": ["Item"], "pos": {"x": "float32", "y": "float32"},
           "tags": ["string"]},
  "Node": {"v": "int8", "next": "Node"}
})";

inline constexpr const char* kMessages = R"({
  "1": {"u8": "uint8", "i8": "int8", "u16": "uint16", "i16": "int16", "u32": "uint32", "u": "uint",
        "i32": "int32", "i": "int", "u64": "uint64", "i64": "int64", "f32": "float32", "f64": "float64",
        "f": "float", "b": "bool", "s": "string", "bin": "binary"},
  "2": {"u8": ["uint8"], "i8": ["int8"], "u16": ["uint16"], "i16": ["int16"], "u32": ["uint32"], "u": ["uint"],
        "i32": ["int32"], "i": ["int"], "u64": ["uint64"], "i64": ["int64"], "f32": ["float32"],
        "f64": ["float64"], "f": ["float"], "b": ["bool"], "s": ["string"], "bin": ["binary"]},
  "3": {"hero": "Hero", "heroes": ["Hero"], "local": [{"a": "uint8", "b": ["binary"], "c": [{"d": "int16"}]}],
        "inline": {"deep": {"deeper": ["int16"], "node": "Node"}}},
  "4": "Node",
  "5": {"a": "uint8", "ghost": "NoSuchStruct", "ghosts": ["NoSuchStruct"], "b": "uint8"},
  "6": {"a": "int8", "b": "uint64", "c": ["int32"], "d": ["Item"], "e": "binary", "g": {"h": ["binary"]}}
})";

// Message 6 holds only types whose decoded value encodes back to the same bytes.
inline constexpr std::uint16_t kExactRoundTrip = 6;
inline constexpr std::array<std::uint16_t, 6> kMessageIds = {1, 2, 3, 4, 5, 6};

inline std::string Schema() {
  return std::string(R"({"struct": )") + kStructs + R"(, "encode": )" + kMessages + R"(, "decode": )" +
         kMessages + "}";
}

}  // namespace kingdoms::fuzz
