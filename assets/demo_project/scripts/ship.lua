-- Flies the ship across the screen and bobs it up and down; after two passes
-- the game moves on to the second scene.
return {
  properties = {
    speed = { type = "float", default = 120 },
  },

  ready = function(self)
    self.time = 0
    self.passes = 0
    print("ship ready")
  end,

  update = function(self, dt)
    self.time = self.time + dt
    local x, y = self.node:get_position()
    x = x + self.speed * dt
    if x > 1380 then
      x = -100
      self.passes = self.passes + 1
      if self.passes >= 2 then
        Scene.change_scene("second", { transition = "fade", duration = 0.5 })
      end
    end
    self.node:set_position(x, 360 + math.sin(self.time * 3) * 40)
  end,
}
