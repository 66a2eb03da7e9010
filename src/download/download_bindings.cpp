#include "download/download_bindings.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_extend_package.h"
#include "download/zip_helper.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"

namespace kingdoms {
namespace {

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void RaiseWhenFailed(const Status& status) {
  if (!status.ok()) throw std::runtime_error(status.Describe());
}

std::string BytesOrRaise(Result<std::vector<std::uint8_t>> bytes) {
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

const std::string& ExtendDir() { return DownloadExtendPackage::dir; }
void SetExtendDir(const std::string& value) { DownloadExtendPackage::dir = value; }

}  // namespace

void RegisterDownloadBindings(LuaEnv& env) {
  RegisterComponentType<DownloadExtendPackage>("DownloadExtendPackage");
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
