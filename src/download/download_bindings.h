// Script surface of the downloads subsystem: Native.ZipHelper.
//
//   CompressBytes(bytes, password, level) -> bytes     DecompressBytes(bytes, password) -> bytes
//   CompressFile(path | {paths}, zipFilePath, comment, password, level) -> true
//   DecomparessFile(sourceFile, destinationDirectory, password, coverFile) -> true
//   CheckCompressionLevel(level) -> level;  BufferSize, CompressionLevelMin, CompressionLevelMax
// Bytes are Lua strings. A failure raises a Lua error whose text is the operation's error text
// followed by its cause, as scripts catch it with pcall.
#pragma once

namespace kingdoms {

class LuaEnv;

void RegisterDownloadBindings(LuaEnv& env);

}  // namespace kingdoms
