-- Patches installed over the game's modules at start; this release carries none.
HotfixMain = {}

function HotfixMain.Start()
  HotfixMain.started = true
end

function HotfixMain.Stop()
  HotfixMain.started = false
end
