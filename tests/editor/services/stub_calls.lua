-- A plugin that calls every ui and g function exactly as the plugin API
-- annotation file the editor wrote into the project declares it: arguments
-- of the declared types, results checked against the declared returns.
local text = assert(Editor.fs.read(".tovek/definitions/editor_api.lua"))

-- The functions of one class of the annotation file, in file order, with
-- the @param and @return lines above each.
local function declared(class)
  local fns, pending = {}, { params = {}, returns = {} }
  for line in text:gmatch("[^\n]*") do
    local name, ty = line:match("^%-%-%-@param (%S+) (%S+)")
    local rty, rname = line:match("^%-%-%-@return (%S+)%s*(%S*)")
    local fname = line:match("^function " .. class .. "%.([%w_]+)%(")
    if name then
      local optional = name:sub(-1) == "?"
      pending.params[#pending.params + 1] = { name = (name:gsub("%?$", "")), type = ty, optional = optional }
    elseif rty then
      pending.returns[#pending.returns + 1] = { type = rty, name = rname }
    elseif fname then
      fns[#fns + 1] = { name = fname, params = pending.params, returns = pending.returns }
    end
    if not line:match("^%-%-%-") then pending = { params = {}, returns = {} } end
  end
  return fns
end

local problems, said = {}, {}
local function problem(text)
  if said[text] then return end
  said[text] = true
  problems[#problems + 1] = text
  Editor.log("stub calls: " .. text)
end

-- Every function of the live table is declared, and every declared one exists.
local function same_names(label, fns, live)
  local names = {}
  for _, fn in ipairs(fns) do
    names[fn.name] = true
    if type(live[fn.name]) ~= "function" then problem(label .. "." .. fn.name .. " is declared but missing") end
  end
  for name in pairs(live) do
    if not names[name] then problem(label .. "." .. name .. " exists but is not declared") end
  end
end

-- A value of a declared parameter type.
local function sample(fn, p)
  local t = p.type
  if t == "string" then
    if p.name == "label" or p.name == "id" then return fn end
    return "some text"
  elseif t == "EditorColor" then return "#ff8800"
  elseif t == "number" then
    if p.name == "min" then return 0 elseif p.name == "max" then return 1 end
    return 0.5
  elseif t == "integer" then return 1
  elseif t == "boolean" then return true
  elseif t == "any" then return 42
  elseif t:match("%[%]$") then return { "a", "b" }
  elseif t == "EditorPoint" then return { x = 3, y = 4 }
  end
  problem(fn .. ": no sample value for the declared type " .. t)
  return nil
end

local LUA_TYPE = { boolean = "boolean", number = "number", integer = "number", string = "string", Vec2 = "table" }
-- Results that report a user's action are false while nobody acts.
local ACTION = { changed = true, clicked = true, dragging = true }

local function check(fn, decl, args, ...)
  local n = select("#", ...)
  if n ~= #decl.returns then
    problem(fn .. " gave " .. n .. " values where " .. #decl.returns .. " are declared")
    return
  end
  for i, r in ipairs(decl.returns) do
    local v = select(i, ...)
    if type(v) ~= LUA_TYPE[r.type] then
      problem(fn .. " result " .. i .. " (" .. r.name .. ") is a " .. type(v) .. " where " .. r.type .. " is declared")
    elseif r.type == "integer" and math.type(v) ~= "integer" then
      problem(fn .. " result " .. i .. " (" .. r.name .. ") is not an integer")
    elseif ACTION[r.name] and v ~= false then
      problem(fn .. " result " .. i .. " (" .. r.name .. ") is true though nothing was done")
    elseif args[r.name] ~= nil then
      local a = args[r.name]
      local same = r.type == "Vec2" and v.x == a.x and v.y == a.y or v == a
      if not same then problem(fn .. " result " .. i .. " (" .. r.name .. ") is not the " .. r.name .. " given") end
    end
  end
end

local called, open = {}, {}
local function call_all(label, fns, live)
  for _, decl in ipairs(fns) do
    local fn = label .. "." .. decl.name
    -- Closers run only inside what their opener opened.
    local needs = decl.name == "tree_pop" and "tree" or (decl.name == "next_cell" or decl.name == "end_table") and "table"
    if live[decl.name] and (not needs or open[needs]) then
      local args, list = {}, {}
      for i, p in ipairs(decl.params) do
        if p.name == "..." then break end
        list[i] = sample(fn, p)
        args[p.name] = list[i]
      end
      local results = table.pack(live[decl.name](table.unpack(list, 1, #decl.params)))
      check(fn, decl, args, table.unpack(results, 1, results.n))
      called[fn] = true
      if decl.name == "tree_node" then open.tree = results[1] end
      if decl.name == "tree_pop" then open.tree = false end
      if decl.name == "begin_table" then open.table = results[1] end
      if decl.name == "end_table" then open.table = false end
    end
  end
end

local ui_fns, g_fns = declared("EditorUI"), declared("EditorOverlayDraw")
local done = false
local function report()
  if done then return end
  for _, fn in ipairs(ui_fns) do if not called["ui." .. fn.name] then return end end
  for _, fn in ipairs(g_fns) do if not called["g." .. fn.name] then return end end
  done = true
  if #problems == 0 then
    Editor.log("stub calls: all " .. #ui_fns .. " ui and " .. #g_fns .. " g functions match")
  end
end

Editor.add_panel({ id = "calls", title = "Stub Calls", draw = function(ui)
  same_names("ui", ui_fns, ui)
  call_all("ui", ui_fns, ui)
  report()
end })

Editor.add_overlay({ id = "calls", title = "Stub Calls", draw = function(g, view)
  same_names("g", g_fns, g)
  call_all("g", g_fns, g)
  report()
end })
