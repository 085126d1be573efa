#pragma once
// A shader compiled from source that owns what raylib hands back for it: the
// GL program and its table of locations. raylib allocates the table even when
// the source does not compile (the shader's id is then 0); Owned_Shader frees
// it at once, so a failed compile keeps nothing, and a compiled shader is
// freed when its owner is reset, reassigned or destroyed.

#include <raylib.h>

class Owned_Shader {
 public:
  Owned_Shader() = default;
  ~Owned_Shader() { Reset(); }
  Owned_Shader(const Owned_Shader&) = delete;
  Owned_Shader& operator=(const Owned_Shader&) = delete;
  Owned_Shader(Owned_Shader&& other) noexcept : shader_(other.shader_) { other.shader_ = Shader{}; }
  Owned_Shader& operator=(Owned_Shader&& other) noexcept {
    if (this != &other) {
      Reset();
      shader_ = other.shader_;
      other.shader_ = Shader{};
    }
    return *this;
  }

  // Compiles `fragment` over raylib's default vertex shader in place of what
  // was held; true when it compiled. A failure leaves the owner empty.
  bool LoadFragment(const char* fragment);
  // Compiles a vertex and a fragment shader in place of what was held; true
  // when they compiled and linked. A failure leaves the owner empty.
  bool Load(const char* vertex, const char* fragment);
  // A compiled program is held.
  bool Valid() const { return shader_.id != 0 && shader_.locs != nullptr; }
  const Shader& Get() const { return shader_; }
  // Frees what is held: the location table always, the program while a
  // window's GL context is open (one whose window has closed went with it).
  void Reset();

 private:
  Shader shader_{};
};
