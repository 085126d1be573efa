-- Sprite throughput: N bouncing 32x32 sprites drawn with love.graphics.draw,
-- the same sprites, start positions and motion as bench/bunny_bench.cpp.
-- Prints one line per count:
--   love_bunnymark sprites=N frames=F mean_ms=M cpu_ms=C
-- (C: the process's CPU time per frame, the rasteriser's threads included)
-- Arguments: [disc] [timed frames per count (default 120)] [counts... (default 1000 10000 50000)]
-- With "disc" it draws a blended 32x32 disc per sprite at positions from a
-- xorshift generator instead, printing "love_discmark" lines.
-- Each count runs 30 untimed frames first, as bench/bunny_bench.cpp does.
--
-- With the arguments "start N F" it draws N sprites for F frames instead,
-- printing "first_frame" once its first frame is on the screen and then
-- "peak_rss_kib=K" (its peak resident memory), for the start-up benchmark.

local W, H = 1280, 720

-- std::mt19937 (seed 3 in the C++ benchmark), so the start positions match.
local function mt19937(seed)
  local bit = require("bit")
  local band, bor, bxor, rshift, lshift = bit.band, bit.bor, bit.bxor, bit.rshift, bit.lshift
  local function u32(x) return x % 4294967296 end
  local mt, index = {}, 625
  mt[0] = u32(seed)
  for i = 1, 623 do
    local prev = mt[i - 1]
    local x = bxor(prev, rshift(prev, 30))
    -- 1812433253 * x + i, modulo 2^32, without losing bits in doubles.
    local lo, hi = x % 65536, math.floor(u32(x) / 65536)
    mt[i] = u32(u32(1812433253 * lo) + u32((1812433253 * hi) % 65536 * 65536) + i)
  end
  local function twist()
    for i = 0, 623 do
      local y = u32(bor(band(mt[i], 0x80000000), band(mt[(i + 1) % 624], 0x7fffffff)))
      local v = bxor(mt[(i + 397) % 624], rshift(y, 1))
      if y % 2 == 1 then v = bxor(v, 0x9908b0df) end
      mt[i] = u32(v)
    end
    index = 0
  end
  return function()
    if index >= 624 then twist() end
    local y = mt[index]
    index = index + 1
    y = bxor(y, rshift(y, 11))
    y = bxor(y, band(lshift(y, 7), 0x9d2c5680))
    y = bxor(y, band(lshift(y, 15), 0xefc60000))
    y = bxor(y, rshift(y, 18))
    return u32(y)
  end
end

local function bunny_image()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y)
    if y < 14 and ((x >= 8 and x < 14) or (x >= 18 and x < 24)) then
      return 250 / 255, 180 / 255, 190 / 255, 1
    end
    return 230 / 255, 230 / 255, 240 / 255, 1
  end)
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  return image
end

-- A white 32x32 disc whose edge fades out over a pixel: drawn blended.
local function disc_image()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y)
    local dx, dy = x + 0.5 - 16, y + 0.5 - 16
    local a = math.max(0, math.min(1, 15.5 - math.sqrt(dx * dx + dy * dy)))
    return 1, 1, 1, a
  end)
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  return image
end

local function pump()
  love.event.pump()
  for name in love.event.poll() do
    if name == "quit" then return false end
  end
  return true
end

-- N sprites at their start positions and speeds; returns a function that
-- moves them one frame and draws the frame.
local function bunnies(image, n)
  local rand = mt19937(3)
  local x, y, vx, vy = {}, {}, {}, {}
  for i = 1, n do
    x[i] = rand() % W
    y[i] = rand() % H
    vx[i] = ((i - 1) * 37 % 200) - 100
    vy[i] = ((i - 1) * 91 % 200) - 100
  end
  local draw, clear, present, origin = love.graphics.draw, love.graphics.clear, love.graphics.present, love.graphics.origin
  local dt = 1 / 60
  return function()
    for i = 1, n do
      local px, py = x[i] + vx[i] * dt, y[i] + vy[i] * dt
      if px < 0 or px > W then vx[i] = -vx[i] end
      if py < 0 or py > H then vy[i] = -vy[i] end
      x[i], y[i] = px, py
    end
    origin()
    clear(0, 0, 0, 1)
    for i = 1, n do draw(image, x[i], y[i]) end
    present()
  end
end

-- N discs drawn each frame at positions from a xorshift generator (the same
-- sequence as bench/bunny_bench.cpp's disc script): returns the frame function.
local function discs(image, n)
  local bit = require("bit")
  local bxor, lshift, rshift = bit.bxor, bit.lshift, bit.rshift
  local seed = 2463534242
  local draw, clear, present, origin = love.graphics.draw, love.graphics.clear, love.graphics.present, love.graphics.origin
  local function next_value()
    local x = seed
    x = bxor(x, lshift(x, 13))
    x = bxor(x, rshift(x, 17))
    x = bxor(x, lshift(x, 5))
    seed = x % 4294967296
    return seed
  end
  return function()
    origin()
    clear(0, 0, 0, 1)
    for _ = 1, n do
      local px = next_value() % W
      local py = next_value() % H
      draw(image, px, py)
    end
    present()
  end
end

-- Runs n sprites for `timed` frames after 30 warm-up frames; returns the mean
-- frame time in milliseconds, the number of frames timed and the CPU time per
-- frame in milliseconds.
local WARMUP_FRAMES = 30
local function run_count(image, n, timed, make)
  local frame = (make or bunnies)(image, n)
  local getTime = love.timer.getTime
  for _ = 1, WARMUP_FRAMES do
    if not pump() then return nil end
    frame()
  end
  local start, cpuStart = getTime(), os.clock()
  for _ = 1, timed do
    if not pump() then return nil end
    frame()
  end
  return (getTime() - start) * 1000 / timed, timed, (os.clock() - cpuStart) * 1000 / timed
end

local function peak_kib()
  local f = io.open("/proc/self/status")
  if not f then return -1 end
  local text = f:read("*a")
  f:close()
  return tonumber(text:match("VmHWM:%s*(%d+)")) or -1
end

-- The start-up run: the sprites of run_count, F frames, two report lines.
local function start_run(n, frames)
  local frame = bunnies(bunny_image(), n)
  for f = 1, frames do
    if not pump() then return 1 end
    frame()
    if f == 1 then
      io.write("first_frame\n")
      io.stdout:flush()
    end
  end
  io.write("peak_rss_kib=" .. peak_kib() .. "\n")
  io.stdout:flush()
  return 0
end

function love.run()
  local args = love.arg.parseGameArguments(arg)
  if args[1] == "start" then
    local n, frames = math.floor(tonumber(args[2]) or 1), math.max(1, math.floor(tonumber(args[3]) or 10))
    return function() return start_run(n, frames) end
  end
  local disc = args[1] == "disc"
  if disc then table.remove(args, 1) end
  local timed = math.max(1, math.floor(tonumber(args[1]) or 120))
  local counts = {}
  for i = 2, #args do counts[#counts + 1] = tonumber(args[i]) end
  if #counts == 0 then counts = {1000, 10000, 50000} end
  return function()
    local image = disc and disc_image() or bunny_image()
    for _, n in ipairs(counts) do
      local mean, frames, cpu = run_count(image, n, timed, disc and discs or bunnies)
      if not mean then return 1 end
      print(string.format("%s sprites=%d frames=%d mean_ms=%.3f cpu_ms=%.3f", disc and "love_discmark" or "love_bunnymark",
                          n, frames, mean, cpu))
      io.stdout:flush()
    end
    return 0
  end
end
