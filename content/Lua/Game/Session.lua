-- The scripted session: login, a city request, a chat line, the server's pushes, then quit.
local Extensions = require("Game.Extensions")
local MainScreen = require("Game.MainScreen")

local Session = {}

local LOGIN, CITY, CHAT = 1001, 1002, 1003
local LOGIN_ANSWER, PUSH, CITY_ANSWER = 2001, 2002, 2003

-- The game server address: the build's login server ("host:port").
local function ServerAddress()
  local address = Native.GameConfig.loginAddress
  local host, port = string.match(address, "^(.+):(%d+)$")
  return host, tonumber(port)
end

local function Show(line)
  Game.pushes[#Game.pushes + 1] = line
  print("session: " .. line)
  MainScreen.Set("pushes", table.concat(Game.pushes, "\n"))
end

NetMgr.handlers = {
  [LOGIN_ANSWER] = function(msg)
    Show("logged in as " .. msg.lord .. " with " .. #msg.heroes .. " heroes")
    MainScreen.Set("lord", "主公 " .. msg.lord)
    local heroes = {"武将"}
    for _, hero in ipairs(msg.heroes) do heroes[#heroes + 1] = hero.name .. "  Lv." .. hero.level end
    MainScreen.Set("heroes", table.concat(heroes, "\n"))
    NetMgr.Send({_id = CITY, cityId = msg.cities[1] and msg.cities[1].id or 0})
    NetMgr.Send({_id = CHAT, text = "主公，城池已安"})
  end,
  [CITY_ANSWER] = function(msg)
    Show(string.format("city %s: food %d, wood %d", msg.name, msg.food, msg.wood))
    MainScreen.Set("city", string.format("城池 %s  粮 %d  木 %d", msg.name, msg.food, msg.wood))
  end,
  [PUSH] = function(msg)
    Show("push: " .. msg.text)
    if msg.text == "bye" and not Game.stayAfterSession then
      Game.After(0.5, function()
        Native.NetEx.CloseConnect()
        print("session over")
        Extensions.Install(function(installed)
          print(installed and "extension ready" or "extension failed")
          Native.Application.Quit()
        end)
      end)
    end
  end,
}

function Game.OnConnectState(state)
  if state == 3 then  -- connected
    NetMgr.Send({_id = LOGIN, account = Native.SDKValueHandle.uid or "", token = Native.SDKValueHandle.token or "",
                 version = Native.GameConfig.localGameVersion and Native.GameConfig.localGameVersion.resourceVersion or ""})
  elseif state == 4 or state == 5 then
    Show("connection lost (" .. state .. ")")
  end
end

function Session.Begin()
  MainScreen.Open()
  local host, port = ServerAddress()
  if not host then
    Show("no game server address")
    return
  end
  Native.NetEx.NetInit(host, port, 5, 10)
end

return Session
