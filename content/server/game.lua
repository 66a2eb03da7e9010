-- The development game server's side of the sample game's session (kingdoms-devserver --script).
local lords = {}

function OnConnect(client)
  Server:Log("client " .. client .. " connected")
end

function OnMessage(client, msg)
  if msg._id == 1001 then
    lords[client] = msg.account ~= "" and msg.account or "无名"
    Server:Send(client, {_id = 2001, ok = true, lord = lords[client],
                         heroes = {{id = 1, name = "关羽", level = 30}, {id = 2, name = "张飞", level = 28}},
                         cities = {{id = 7, name = "成都", food = 12000, wood = 800}}})
    Server:Send(client, {_id = 2002, text = "欢迎回来, " .. lords[client]})
  elseif msg._id == 1002 then
    Server:Send(client, {_id = 2003, id = msg.cityId, name = "成都", food = 12000, wood = 800})
  elseif msg._id == 1003 then
    Server:Log("chat from " .. client .. ": " .. msg.text)
    Server:After(0.2, function()
      if Server:IsOpen(client) then Server:Send(client, {_id = 2002, text = "bye"}) end
    end)
  end
end

function OnDisconnect(client)
  lords[client] = nil
end
