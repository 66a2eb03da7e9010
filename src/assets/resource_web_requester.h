// ResourceWebRequester: one pooled fetch of a bundle or a file by address.
//
// Addresses may be "http(s)://" (the content server), "file://" (the persistent data folder) or
// "jar:file://" (inside the installed package). Writing the address normalises it: a package
// address is kept; an address that contains the persistent data folder's path is turned into a
// "file://" address (an "http://" or "https://" in it becomes "file:///"; "file://" is put in
// front when missing); any other address is kept.
//
// A bundle request opens the response as a bundle when it is done; a plain request keeps the
// bytes. A request made for a located bundle (bundle_location.h) checks a downloaded copy: a
// response that fails the check is refused with an error line, and the request starts again at
// the packaged copy.
//
// The manager advances started requesters every frame; the states are: free -> set up -> started
// -> done -> read -> disposed (back in the pool). Thread-safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/bundle_location.h"
#include "assets/resource_async_operation.h"
#include "platform/assets/asset_bundle.h"
#include "platform/web/web_request.h"

namespace kingdoms {

class ResourceWebRequester : public ResourceAsyncOperation {
 public:
  explicit ResourceWebRequester(int sequence) : Sequence(sequence) {}

  static ResourceWebRequester* Get();
  static void Recycle(ResourceWebRequester* requester);

  // `location` is a located bundle, or just an address (BundleLocation{address}).
  void Init(std::string name, BundleLocation location, bool noCacheResult = false, bool openAsBundle = true);
  const std::string& url() const { return m_url; }
  // An address written by hand replaces the located bundle: it is fetched as it stands.
  void set_url(std::string address);

  void Start();
  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;

  // The bundle opened from the response (bundle requests), owned by the requester until taken.
  AssetBundle* assetbundle() const { return bundle_.get(); }
  std::unique_ptr<AssetBundle> TakeAssetBundle() { return std::move(bundle_); }
  // The response body, also of an HTTP error answer.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // The body as UTF-8 text, decoded from the character set the response names.
  std::string text() const;
  // Absent when there was no error.
  const std::optional<std::string>& error() const { return error_; }

  const int Sequence;
  bool noCache = false;
  bool isAssetBundle = true;
  std::string assetbundleName;

 private:
  void Finish();
  static std::string Normalised(std::string address);

  std::unique_ptr<WebRequest> webRequest;
  bool isOver = false;
  std::string m_url;
  BundleLocation location_;
  std::vector<std::uint8_t> bytes_;
  std::string contentType_;
  std::unique_ptr<AssetBundle> bundle_;
  std::optional<std::string> error_;
};

}  // namespace kingdoms
