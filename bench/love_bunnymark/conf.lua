-- The bunnymark needs a window and graphics only; vsync off so frames are
-- timed, not paced by the display.
function love.conf(t)
  t.identity = "tovek_bunnymark"
  t.window.title = "bunnies"
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
  t.window.resizable = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.video = false
  t.modules.touch = false
end
