local M = {}
function M.Start() print("三国") end
return M
