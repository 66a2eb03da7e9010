-- The main screen: the template UI/MainGame/UIMain.prefab under the main layer, showing the lord,
-- the city, the heroes and what the server pushed; its button quits the game.
local MainScreen = {}

local TEMPLATE = "UI/MainGame/UIMain.prefab"
local texts = {}

local function TextAt(root, path)
  local child = root.transform:Find(path)
  return child and child.gameObject:GetComponent("Text")
end

function MainScreen.Open(onOpen)
  local layer = Native.GameObject.Find("UIRoot/MainLayer")
  local holder = Native.GameObject.Find("MainScreenLoader") or Native.GameObject.Create("MainScreenLoader")
  local runner = Native.LuaHelper.AddMissingComponent(holder, "RoutineRunner")
  local loader = Native.AssetBundleManager.Instance:LoadAssetAsync(TEMPLATE)
  runner:YieldAndCallback(loader, function()
    local template = loader.asset
    loader:Dispose()
    if not template or not layer then
      print("main screen: the template or the main layer is missing")
      return
    end
    local screen = template:Instantiate(layer.transform)
    texts.lord = TextAt(screen, "Banner/Lord")
    texts.city = TextAt(screen, "City")
    texts.pushes = TextAt(screen, "Pushes")
    texts.heroes = TextAt(screen, "Heroes/List")
    local quit = screen.transform:Find("Quit").gameObject:GetComponent("Button")
    quit.onClick:Add(function() Native.Application.Quit() end)
    if onOpen then onOpen() end
  end)
end

function MainScreen.Set(field, text)
  if texts[field] then texts[field].text = text end
end

return MainScreen
