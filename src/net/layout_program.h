// LayoutProgram and CompiledLayouts: the layouts of a loaded schema turned into flat programs that
// the reader and the writer run, one step per field, without looking anything up by name.
//
// A program has one step per field of its layout, in layout order. A step carries what the
// field's type name says, resolved when the schema loads: the wire kind, the element kind of a
// list, and for a structure the program of its layout (inline, or the named structure of the
// "struct" section). A structure name that names no structure compiles into a step that writes
// and reads nothing and logs "can not find struct of " + the name each time it runs, as the
// schema's rule wants that error reported when a message is coded, not at load. Runs of
// consecutive single fields of fixed width (integers, floats, bool) are marked on their first
// step with the run's total bytes, so that the codec checks the room for a whole run at once.
//
// Named structures may refer to themselves or to each other: programs point at programs, cycles
// included; the codec's depth limit ends a recursion at run time.
//
// A CompiledLayouts owns the programs of every layout reachable from the tables it was given and
// points into those layouts (their fields, for error texts); REQUIRES: the layouts outlive it or
// its next Compile. Compile again whenever any of the tables changes (a structure table replaced
// changes what the names resolve to).
//
// Thread-safety: built once, then read-only; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "net/protocol.h"
#include "net/protocol_dispose.h"

namespace kingdoms {

class LayoutProgram;

// The wire kinds of ProtocolKind, then the two codes a structure compiles into.
enum class StepCode : std::uint8_t {
  kUInt8, kInt8, kUInt16, kInt16, kUInt32, kInt32, kUInt64, kInt64,
  kFloat32, kFloat64,
  kFloat,  // 8 bytes as a single field; a list element is read as 4 and written as 8
  kBool, kString, kBinary,
  kStruct,         // `child` is the structure's program
  kMissingStruct,  // a structure name without a structure: nothing is coded, the name is logged
  kList,           // a list field; its elements are of the step's `element` code
};

// The bytes of a single field of the code, or 0 when its width depends on the value.
constexpr std::uint32_t FixedWidth(StepCode code) {
  switch (code) {
    case StepCode::kUInt8: case StepCode::kInt8: case StepCode::kBool: return 1;
    case StepCode::kUInt16: case StepCode::kInt16: return 2;
    case StepCode::kUInt32: case StepCode::kInt32: case StepCode::kFloat32: return 4;
    case StepCode::kUInt64: case StepCode::kInt64: case StepCode::kFloat64: case StepCode::kFloat: return 8;
    default: return 0;
  }
}

// What the reader dispatches on: the step's code, with kRunStart added on the first step of a
// run of fixed-width fields (the step that checks the room for the whole run).
inline constexpr std::uint8_t kRunStart = 0x20;
constexpr std::uint8_t Dispatch(StepCode code, bool runStart) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(code) | (runStart ? kRunStart : 0));
}

// The dispatch value of the step that ends every program (it is no field).
inline constexpr std::uint8_t kEndOfFields = static_cast<std::uint8_t>(StepCode::kList) + 1;

struct LayoutStep {
  std::uint8_t dispatch;  // Dispatch(code, run != 0), or kEndOfFields
  StepCode code;     // of a single field; kList for a list
  StepCode element;  // of a list's elements (kStruct or kMissingStruct for structures)
  std::uint32_t run;           // on the first step of a run of fixed-width single fields: its bytes; else 0
  std::uint32_t key;           // the field's position, from 1: its key in the layout's key sequence
  const LayoutProgram* child;  // a structure or a list of structures: the structure's program
  const ProtocolItem* item;    // the field (its name, type name and key)
};

static_assert(kEndOfFields < kRunStart);

class LayoutProgram {
 public:
  explicit LayoutProgram(const Protocol& pLayout) : layout_(pLayout) {}
  LayoutProgram(const LayoutProgram&) = delete;
  LayoutProgram& operator=(const LayoutProgram&) = delete;

  // The layout it was compiled from (its serial keys the interned field names).
  const Protocol& layout() const { return layout_; }
  // Step i is field i of the layout; its key is element i + 1 of the layout's key sequence.
  // After the last one comes a step that ends the program (dispatch kEndOfFields).
  std::span<const LayoutStep> steps() const { return {steps_.data(), static_cast<std::size_t>(fields_)}; }
  int fields() const { return fields_; }
  // No field is a structure or a list: reading one of its tables makes no table inside it.
  bool flat() const { return flat_; }

 private:
  friend class CompiledLayouts;
  const Protocol& layout_;
  std::vector<LayoutStep> steps_;
  int fields_ = 0;
  bool flat_ = true;
};

class CompiledLayouts {
 public:
  // Replaces every program by those of pLayouts and of the layouts they reach, structure names
  // resolved against pStructs (null: no structure exists).
  void Compile(const StructTable* pStructs, const std::vector<const Protocol*>& pLayouts);

  // The program of a layout given to the last Compile, or of one reached from it; else null.
  const LayoutProgram* Find(const Protocol& pLayout) const;

 private:
  LayoutProgram& Ensure(const Protocol& layout, std::vector<LayoutProgram*>& pending);

  std::unordered_map<const Protocol*, std::unique_ptr<LayoutProgram>> programs_;
};

}  // namespace kingdoms
