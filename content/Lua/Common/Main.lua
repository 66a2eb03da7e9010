-- The first module the host runs: the callbacks native code calls, the frame ticks and the
-- network glue that the game modules share.

Game = Game or {}
Game.pushes = {}      -- what the server sent, newest last, for the main screen
Game.connectState = 0

NetMgr = {}

-- Messages from the server arrive here, decoded, with the id in msg._id.
function NetMgr.ReceiveData(msg)
  local handler = NetMgr.handlers and NetMgr.handlers[msg._id]
  if handler then handler(msg) end
end

function NetMgr.Send(msg)
  return Native.NetEx.SendData(msg)
end

UtilityCSCallLua = {
  OnNetReceiveNetData = function(msg) NetMgr.ReceiveData(msg) end,
  OnNetConnectStateChanged = function(state)
    Game.connectState = state
    if Game.OnConnectState then Game.OnConnectState(state) end
  end,
  SDKLoginRspCallback = function(code) print("SDKLoginRspCallback " .. tostring(code)) end,
  SDKLogoutRspCallback = function(code)
    print("SDKLogoutRspCallback " .. tostring(code))
    if Game.OnLogout then Game.OnLogout(code) end
  end,
  SDKExitGame = function(code) Native.Application.Quit() end,
  GetCanExitTime = function() return 35 end,
  OnDownloadExtendPackageProgress = function(id, current, total, speed)
    if Game.OnExtensionProgress then Game.OnExtensionProgress(id, current, total, speed) end
  end,
  OnDownloadExtendPackageFinish = function(id) print("extension " .. id .. " downloaded") end,
  OnDownloadExtendPackageError = function(id)
    print("extension " .. id .. " failed to download")
    if Game.OnExtensionFailed then Game.OnExtensionFailed(id) end
  end,
  OnUnZipExtendPackageFinish = function(id)
    print("extension " .. id .. " installed")
    if Game.OnExtensionInstalled then Game.OnExtensionInstalled(id) end
  end,
}

-- Frame ticks: timers of the game modules.
local timers = {}
Game.time = 0

function Game.After(seconds, fn)
  timers[#timers + 1] = {at = Game.time + seconds, fn = fn}
end

function Update(deltaTime, unscaledDeltaTime)
  Game.time = Game.time + unscaledDeltaTime
  local due = {}
  for i = #timers, 1, -1 do
    if timers[i].at <= Game.time then
      due[#due + 1] = timers[i].fn
      table.remove(timers, i)
    end
  end
  for i = #due, 1, -1 do due[i]() end
end

function LateUpdate() end

function FixedUpdate(fixedDeltaTime) end
