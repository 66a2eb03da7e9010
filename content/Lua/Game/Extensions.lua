-- Extension packages: the sample game fetches package 1 from the content server once the session
-- is over, and reports each step; a package that is already installed is not fetched again.
local Extensions = {}

local PACKAGE = 1

function Extensions.Install(onDone)
  if Native.GameConfig.IsExtendPackageInstall(PACKAGE) then
    print("extension " .. PACKAGE .. " already installed")
    if onDone then onDone(true) end
    return
  end
  local holder = Native.GameObject.Find("Extensions") or Native.GameObject.Create("Extensions")
  local downloads = Native.DownloadExtendPackage.Get(holder)
  Game.OnExtensionProgress = function(id, current, total, speed)
    if total > 0 then print(string.format("extension %d: %d / %d bytes", id, current, total)) end
  end
  Game.OnExtensionInstalled = function(id)
    if onDone then onDone(id == PACKAGE) end
  end
  Game.OnExtensionFailed = function(id)
    if onDone then onDone(false) end
  end
  if downloads:IsExtendPackageDownload(PACKAGE) then
    downloads:UnzipPackage(PACKAGE)  -- an earlier unpack was interrupted
  else
    downloads:DownloadPackage(PACKAGE)
  end
end

return Extensions
