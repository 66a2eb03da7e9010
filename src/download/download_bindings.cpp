/*
 * Gives Lua scripts access to the zip, HTTP and extension package code. RegisterDownloadBindings
 * is the single entry point; the small functions ahead of it adapt C++ signatures to what a script
 * can pass, turning strings into byte spans, header tables into maps and Lua functions into
 * HttpInfo::Callback. The zip wrappers turn a failed Status into std::runtime_error, which reaches
 * the script as a Lua error. DownloadExtendPackage::dir is exposed as a static property, so a
 * script's change to it applies to every component.
 */
#include "download/download_bindings.h"

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_extend_package.h"
#include "download/simple_http.h"
#include "download/zip_helper.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_glue.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {
namespace {

// The span points into the caller's string without copying, so it is valid only as long as that
// string. The wrappers below build it inside the call that uses it.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void RaiseWhenFailed(const Status& status) {
  if (!status.ok()) throw std::runtime_error(status.Describe());
}

std::string BytesOrRaise(Result<std::vector<std::uint8_t>> bytes) {
  // The status has to be checked first: the vector is dereferenced on the next line and exists
  // only when the operation succeeded.
  RaiseWhenFailed(bytes.status());
  return std::string(bytes->begin(), bytes->end());
}

std::string CompressBytes(std::string_view sourceBytes, std::string_view password, int compressionLevel) {
  return BytesOrRaise(ZipHelper::CompressBytes(BytesOf(sourceBytes), password, compressionLevel));
}
std::string DecompressBytes(std::string_view sourceBytes, std::string_view password) {
  return BytesOrRaise(ZipHelper::DecompressBytes(BytesOf(sourceBytes), password));
}
bool CompressFile(const std::vector<std::string>& sourceList, const std::string& zipFilePath,
                  std::string_view comment, std::string_view password, int compressionLevel) {
  RaiseWhenFailed(ZipHelper::CompressFile(sourceList, zipFilePath, comment, password, compressionLevel));
  // Failure has already left through the exception above, so a script sees either true or an
  // error, and false never comes back.
  return true;
}
bool CompressOneFile(const std::string& path, const std::string& zipFilePath, std::string_view comment,
                     std::string_view password, int compressionLevel) {
  RaiseWhenFailed(ZipHelper::CompressFile(path, zipFilePath, comment, password, compressionLevel));
  return true;
}
bool DecomparessFile(const std::string& sourceFile, const std::string& destinationDirectory,
                     std::string_view password, bool coverFile) {
  RaiseWhenFailed(ZipHelper::DecomparessFile(sourceFile, destinationDirectory, password, coverFile));
  return true;
}

// A script's header table as name -> value; entries that are not two strings are skipped.
std::map<std::string, std::string> HeadersOf(const LuaRef& table) {
  std::map<std::string, std::string> headers;
  lua_State* L = table.state();
  // A script that passes no table gets an empty map, so the request goes out without extra
  // headers.
  if (L == nullptr || !table.IsTable()) return headers;
  table.Push(L);
  lua_pushnil(L);
  // lua_next takes the key on top of the stack and pushes the next pair, which leaves the table at
  // -3, the key at -2 and the value at -1. When the table is exhausted it pushes nothing.
  while (lua_next(L, -2) != 0) {
    // Checking the type before lua_tostring matters for the key: lua_tostring turns a number into
    // a string in place, and lua_next would then fail to find its position.
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
      headers[lua_tostring(L, -2)] = lua_tostring(L, -1);
    }
    // Pops only the value; the key stays as the starting point of the next lua_next.
    lua_pop(L, 1);
  }
  // Removes the table pushed before the loop, so the stack ends at the height it began with.
  lua_pop(L, 1);
  return headers;
}

// The script's callback receives a copy of the answer (nil after a time-out); its error becomes
// the exception the request component logs.
HttpInfo::Callback CallbackOf(const LuaRef& function) {
  // Anything but a function gives an empty callback instead of one that fails when called.
  if (!function.IsFunction()) return nullptr;
  // The LuaRef is captured by value because the answer comes after HttpPost or HttpGet has
  // returned, when the caller's reference is gone.
  return [function](const HttpAnswer* answer) {
    const LuaCallResult<void> result =
        answer != nullptr ? function.Call(LuaOwned<HttpAnswer>{new HttpAnswer(*answer)}) : function.Call();
    if (!result.ok) throw std::runtime_error(result.error);
  };
}

void HttpPost(std::string url, const LuaRef& formData, std::string byteData, const LuaRef& callback, float timeOut) {
  SimpleHttp::HttpPost(std::move(url), HeadersOf(formData), std::move(byteData), CallbackOf(callback), timeOut);
}
void HttpGet(std::string url, const LuaRef& formData, std::string byteData, const LuaRef& callback, float timeOut) {
  SimpleHttp::HttpGet(std::move(url), HeadersOf(formData), std::move(byteData), CallbackOf(callback), timeOut);
}

// These two wrap the static variable as a getter and a setter, the pair of functions that
// StaticProperty takes.
const std::string& ExtendDir() { return DownloadExtendPackage::dir; }
void SetExtendDir(const std::string& value) { DownloadExtendPackage::dir = value; }

}  // namespace

void RegisterDownloadBindings(LuaEnv& env) {
  LuaEnum(env, "HTTP_TYPE").Value("GET", 0).Value("POST", 1);
  LuaClass<HttpAnswer>(env, "HttpAnswer")
      .Field<&HttpAnswer::url>("url")
      .Field<&HttpAnswer::error>("error")
      .Field<&HttpAnswer::responseCode>("responseCode")
      .Field<&HttpAnswer::text>("text")
      .Field<&HttpAnswer::headers>("headers");
  RegisterComponentType<SimpleHttp>("SimpleHttp", false);
  LuaClass<SimpleHttp>(env, "SimpleHttp")
      .Base<Component>()
      .Static<&HttpPost>("HttpPost", 10.0f)
      .Static<&HttpGet>("HttpGet", 10.0f);
  // Encode is a static function without an object type to bind, so an empty local struct gives
  // LuaClass a type of its own to register under. ZipHelperTag below does the same.
  struct URLEncoderTag {};
  LuaClass<URLEncoderTag>(env, "URLEncoder").Static<&URLEncoder::Encode>("Encode");
  RegisterComponentType<DownloadExtendPackage>("DownloadExtendPackage");
  // The properties that report the state of a download pass nullptr as their setter, so scripts
  // can read them but the component alone changes them.
  LuaClass<DownloadExtendPackage>(env, "DownloadExtendPackage")
      .Base<Component>()
      .Static<&DownloadExtendPackage::Get>("Get")
      .StaticProperty<&ExtendDir, &SetExtendDir>("dir")
      .Method<&DownloadExtendPackage::DownloadPackage>("DownloadPackage")
      .Method<&DownloadExtendPackage::StopDownload>("StopDownload")
      .Method<&DownloadExtendPackage::IsExtendPackageDownload>("IsExtendPackageDownload")
      .Method<&DownloadExtendPackage::UnzipPackage>("UnzipPackage")
      .Property<&DownloadExtendPackage::speed, nullptr>("speed")
      .Property<&DownloadExtendPackage::percent, nullptr>("percent")
      .Property<&DownloadExtendPackage::downloading, nullptr>("downloading")
      .Property<&DownloadExtendPackage::finish, nullptr>("finish")
      .Property<&DownloadExtendPackage::error, nullptr>("error");

  struct ZipHelperTag {};
  // CompressFile is registered twice under one name, once for a single path and once for a list of
  // paths, so the wrappers need different C++ names while scripts use one.
  LuaClass<ZipHelperTag>(env, "ZipHelper")
      .Constant("BufferSize", ZipHelper::BufferSize)
      .Constant("CompressionLevelMin", ZipHelper::CompressionLevelMin)
      .Constant("CompressionLevelMax", ZipHelper::CompressionLevelMax)
      .Static<&ZipHelper::CheckCompressionLevel>("CheckCompressionLevel")
      .Static<&CompressBytes>("CompressBytes")
      .Static<&DecompressBytes>("DecompressBytes")
      .Static<&CompressOneFile>("CompressFile")
      .Static<&CompressFile>("CompressFile")
      .Static<&DecomparessFile>("DecomparessFile");
}

}  // namespace kingdoms
