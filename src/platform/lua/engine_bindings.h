// The engine surface that scripts see under Native:
//
//   Object         name, GetInstanceID(), IsNull()
//   GameObject     Find(nameOrPath), Create(name), CreateUI(name), Destroy(o[, delay]) (at the end
//                  of the frame), DestroyImmediate(o), KeepAcrossSceneLoads(o); SetActive(b),
//                  activeSelf, activeInHierarchy, layer, transform, GetComponent(typeName),
//                  AddComponent(typeName) (component_types.h), Copy(original[, parent]) or
//                  go:Copy([parent]): a copy of the live tree (tree_copy.h) under `parent` keeping
//                  its local values, or at the scene's root; nil (logged) when a component in it
//                  cannot be copied
//   Component      gameObject, transform, enabled, GetComponent(typeName)
//   Transform      parent (setting keeps the world position), SetParent(p[, worldPositionStays]),
//                  Find(path), childCount, GetChild(i) (0-based), GetSiblingIndex,
//                  SetSiblingIndex, SetAsFirstSibling, SetAsLastSibling, localPosition, position,
//                  localScale, localEulerAngles, eulerAngles, lossyScale, TransformPoint,
//                  InverseTransformPoint
//   RectTransform  anchoredPosition, sizeDelta, anchorMin, anchorMax, pivot, offsetMin,
//                  offsetMax, SetSizeWithCurrentAnchors(axis, size)
//   Time           deltaTime, unscaledDeltaTime, time, unscaledTime, realtimeSinceStartup,
//                  frameCount, fixedDeltaTime and timeScale (both writable)
//   Application    Quit([exitCode]) (exit_code.h), isEditor
//   Debug          Log(v), LogWarning(v), LogError(v): the platform log, any value as tostring
//   LogType        Error, Assert, Warning, Log, Exception
//   Camera         camera_bindings.h
// Vectors are tables {x=, y=, z=} (lua_value.h). Functions that need the engine (Find, Create,
// Destroy, Time) raise a Lua error when no player exists, instead of stopping the process.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterEngineBindings(LuaEnv& env);

// For bound functions that need the engine (scene objects, services on scene objects): raises a
// Lua error ("no player is running") when no player exists, instead of stopping the process.
void RequirePlayer();

}  // namespace kingdoms
