/*
 * Runs one fetch from set-up to disposal on a pooled object. Init clears what the previous use
 * left, Start sends the request, and repeated Update calls poll it until the response has been
 * checked and stored or opened as a bundle. A response that fails its location's check sends the
 * same object back through Start at the packaged address, so the caller just sees a longer wait.
 */
#include "assets/resource_web_requester.h"

#include "assets/object_pool.h"
#include "diagnostics/logger.h"
#include "platform/device/app_folders.h"
#include "platform/web/response_text.h"

namespace kingdoms {
namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // cannot loop forever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

ResourceWebRequester* ResourceWebRequester::Get() { return ObjectPool<ResourceWebRequester>::Get(); }

void ResourceWebRequester::Recycle(ResourceWebRequester* requester) {
  ObjectPool<ResourceWebRequester>::Recycle(requester);
}

void ResourceWebRequester::Init(std::string name, BundleLocation location, bool noCacheResult, bool openAsBundle) {
  assetbundleName = std::move(name);
  location_ = std::move(location);
  // Reads the member, because the parameter has just been moved from.
  m_url = Normalised(location_.address);
  webRequest.reset();
  // A reused requester would otherwise report done before its new request had started.
  isOver = false;
  noCache = noCacheResult;
  isAssetBundle = openAsBundle;
  bytes_.clear();
  contentType_.clear();
  bundle_.reset();
  error_.reset();
}

void ResourceWebRequester::set_url(std::string address) {
  location_ = BundleLocation::At(address);
  // The move comes last because the line above still needs the address.
  m_url = Normalised(std::move(address));
}

std::string ResourceWebRequester::Normalised(std::string address) {
  const std::string& persistent = AppFolders::PersistentDataPath();
  // With an empty persistent path, find would match every address and turn server addresses into
  // file ones, hence the separate test.
  if (address.starts_with("jar:") || persistent.empty() || address.find(persistent) == std::string::npos) {
    return address;
  }
  ReplaceAll(address, "https://", "file:///");
  ReplaceAll(address, "http://", "file:///");
  if (!address.starts_with("file://")) address.insert(0, "file://");
  return address;
}

void ResourceWebRequester::Start() {
  if (m_url.empty()) {
    Logger::LogError("Creating the request failed: no address, assetbundleName = {0}", assetbundleName);
    // Marked as done so that a caller waiting on IsDone() is released even though nothing was
    // sent.
    isOver = true;
    return;
  }
  webRequest = std::make_unique<WebRequest>(HttpMethod::Get, m_url);
  webRequest->Send();
}

void ResourceWebRequester::Update() {
  if (isOver || !webRequest || !webRequest->IsDone()) return;
  // Taken before the error branch, so text() can also decode the body of an error answer.
  contentType_ = webRequest->ResponseHeader("Content-Type").value_or("");
  if (!webRequest->Error().empty()) {
    error_ = webRequest->Error();
    bytes_ = webRequest->Bytes();
    Logger::LogError("error = {0}, assetbundleName = {1}", *error_, assetbundleName);
    Finish();
    return;
  }
  bytes_ = webRequest->Bytes();
  if (const Status trusted = location_.Check(assetbundleName, bytes_); !trusted.ok()) {
    Logger::LogError(trusted.message());
    bytes_.clear();
    location_ = location_.Packaged();
    m_url = Normalised(location_.address);
    // isOver is still false here, so the following Update calls poll the new request.
    Start();
    return;
  }
  // The manager's own requests hand their bytes to the bundle; a caller's request keeps them too.
  if (isAssetBundle) {
    // With noCache set the bundle gets a copy and bytes() stays readable; otherwise the buffer is
    // moved, which avoids holding the content twice.
    bundle_ = AssetBundle::LoadFromMemory(noCache ? bytes_ : std::move(bytes_), assetbundleName,
                                          location_.OpenOptions());
    if (!noCache) bytes_.clear();
  }
  Finish();
}

void ResourceWebRequester::Finish() {
  isOver = true;
  // Callers must copy the body, header and error out first, because this destroys the request that
  // holds them.
  webRequest.reset();
}

std::string ResourceWebRequester::text() const { return DecodeResponseText(bytes_, contentType_); }

float ResourceWebRequester::Progress() const {
  // Tested before the request pointer, which Finish has already reset by the time the fetch is
  // over.
  if (isOver) return 1.0f;
  if (!webRequest) return 0.0f;
  if (webRequest->State() == WebRequestState::NotStarted) return -1.0f;
  return webRequest->DownloadProgress();
}

void ResourceWebRequester::Dispose() {
  if (!AcceptDispose("ResourceWebRequester")) return;
  if (webRequest) webRequest->Dispose();
  webRequest.reset();
  bundle_.reset();
  bytes_.clear();
  // Comes last, since from here on the next Get() may hand this object out again.
  Recycle(this);
}

}  // namespace kingdoms
