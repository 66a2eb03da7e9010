-- The game proper, started after the first channel login: connects to the game server, logs in
-- with the channel user, exchanges a few messages, shows what the server pushed and quits after
-- a scripted session.
local Session = require("Game.Session")

GameMain = {}

function GameMain.Start()
  print("GameMain.Start")
  Session.Begin()
end

function GameMain.OnLevelWasLoaded() end

function GameMain.OnApplicationQuit()
  print("GameMain.OnApplicationQuit")
end
