-- Turns the planet slowly.
return {
  ready = function(self)
    print("planet ready")
  end,

  update = function(self, dt)
    self.node:rotate(20 * dt)
  end,
}
